#!/usr/bin/env python3
"""Independent reference for the relay's keys and sealing.

Reads the relay vector file named on the command line and prints, as JSON,
every value recomputed with Python's hmac and hashlib and the cryptography
package's HKDF and ChaCha20-Poly1305. With --write it fills the expected
values into the file instead (used once to make the committed vectors).
"""
import hashlib
import hmac
import json
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF


def seal_key(shared, labels, tag):
    info = labels["seal"].encode() + tag.encode()
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=info).derive(shared)


def compute(vectors):
    labels = vectors["labels"]
    out = []
    for v in vectors["cases"]:
        shared = bytes.fromhex(v["sharedKeyHex"])
        room = hmac.new(shared, labels["room"].encode(), hashlib.sha256).hexdigest()[:32]
        proof = hmac.new(shared, (labels["macProof"] + room).encode(), hashlib.sha256).hexdigest()
        req_key = seal_key(shared, labels, labels["requestTag"])
        rep_key = seal_key(shared, labels, labels["replyTag"])
        req_aad = (labels["requestAAD"] + room).encode()
        req_nonce = bytes.fromhex(v["requestNonceHex"])
        sealed_req = req_nonce + ChaCha20Poly1305(req_key).encrypt(req_nonce, v["requestJson"].encode(), req_aad)
        rep_aad = (labels["replyAAD"] + room + " " + hashlib.sha256(sealed_req).hexdigest()).encode()
        rep_nonce = bytes.fromhex(v["replyNonceHex"])
        sealed_rep = rep_nonce + ChaCha20Poly1305(rep_key).encrypt(rep_nonce, v["replyJson"].encode(), rep_aad)
        out.append({
            "room": room,
            "macProof": proof,
            "requestKeyHex": req_key.hex(),
            "replyKeyHex": rep_key.hex(),
            "requestAADHex": req_aad.hex(),
            "replyAADHex": rep_aad.hex(),
            "sealedRequestHex": sealed_req.hex(),
            "sealedReplyHex": sealed_rep.hex(),
        })
    return out


def main():
    path = sys.argv[-1]
    vectors = json.load(open(path, encoding="utf-8"))
    result = compute(vectors)
    if "--write" in sys.argv:
        for case, values in zip(vectors["cases"], result):
            case.update(values)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(vectors, f, indent=2)
            f.write("\n")
    else:
        json.dump(result, sys.stdout, sort_keys=True)


if __name__ == "__main__":
    main()
