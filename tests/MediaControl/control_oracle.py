#!/usr/bin/env python3
"""Independent reference for the control protocol's cryptography.

Reads the vector file named on the command line and prints, as JSON, every
value recomputed with Python's own hmac and hashlib (HKDF written out from
RFC 5869). The C++ tests compare both their own results and these with the
values committed in the vector file.
"""
import base64
import hashlib
import hmac
import json
import sys


def b64url(data):
    return base64.urlsafe_b64encode(data).decode().rstrip("=")


def hkdf_sha256(ikm, salt, info, length=32):
    prk = hmac.new(salt, ikm, hashlib.sha256).digest()
    out, block, counter = b"", b"", 1
    while len(out) < length:
        block = hmac.new(prk, block + info + bytes([counter]), hashlib.sha256).digest()
        out += block
        counter += 1
    return out[:length]


def main():
    vectors = json.load(open(sys.argv[1], encoding="utf-8"))
    labels = vectors["labels"]
    result = {"signing": [], "pairing": [], "account": []}
    for v in vectors["signing"]:
        body_hash = hashlib.sha256(v["body"].encode()).hexdigest()
        text = "\n".join([v["method"].upper(), v["path"], str(v["ts"]), v["nonce"], body_hash])
        sig = hmac.new(bytes.fromhex(v["keyHex"]), text.encode(), hashlib.sha256).digest()
        result["signing"].append({"signingString": text, "signature": b64url(sig)})
    for v in vectors["pairing"]:
        client, server = bytes.fromhex(v["clientNonceHex"]), bytes.fromhex(v["serverNonceHex"])
        key = hkdf_sha256(v["code"].encode(), client + server, labels["keyDerivationInfo"].encode())
        proof = hmac.new(key, labels["proofLabel"].encode() + server, hashlib.sha256).digest()
        result["pairing"].append({"keyHex": key.hex(), "proofHex": proof.hex()})
    for v in vectors["account"]:
        code = hmac.new(bytes.fromhex(v["secretHex"]), labels["accountCodeLabel"].encode(), hashlib.sha256).hexdigest()
        result["account"].append({"code": code})
    json.dump(result, sys.stdout, sort_keys=True)


if __name__ == "__main__":
    main()
