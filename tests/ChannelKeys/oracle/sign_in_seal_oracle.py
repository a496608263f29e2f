#!/usr/bin/python3
"""An independent reading of the sealed sign-in format, written with Debian's
python3-cryptography, for the tests to check the C++ seal against.

  sign_in_seal_oracle.py seal VERSION SECRET PLAINTEXT_FILE BLOB_FILE
  sign_in_seal_oracle.py open SECRET BLOB_FILE PLAINTEXT_FILE

SECRET is the password as the key derivation takes it (for version 2 the code
already in its normal form; for version 1 the pass phrase as typed); version 3
ignores it. Exit status 1 and a line on standard error when a blob does not open.
"""
import os
import sys

from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC

MAGIC = {1: b"ORLENSIGNINS1\n", 2: b"ORLENSIGNINS2\n", 3: b"ORLENSIGNINS3\n"}
ROUNDS = 1_200_000


def key_v1(secret):
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=b"pilot.quarrel.bomatry", info=b"").derive(secret)


def key_v2(secret, salt):
    return PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=ROUNDS).derive(secret)


def box(key, plaintext):
    nonce = os.urandom(12)
    return nonce + AESGCM(key).encrypt(nonce, plaintext, None)


def unbox(key, sealed):
    return AESGCM(key).decrypt(sealed[:12], sealed[12:], None)


def seal(version, secret, plaintext):
    if version == 1:
        return MAGIC[1] + box(key_v1(secret), plaintext)
    if version == 2:
        salt = os.urandom(16)
        return MAGIC[2] + salt + box(key_v2(secret, salt), plaintext)
    key = AESGCM.generate_key(bit_length=256)
    return MAGIC[3] + key + box(key, plaintext)


def open_blob(secret, blob):
    head, rest = blob[:14], blob[14:]
    if head == MAGIC[3]:
        return unbox(rest[:32], rest[32:])
    if head == MAGIC[2]:
        return unbox(key_v2(secret, rest[:16]), rest[16:])
    if head == MAGIC[1]:
        return unbox(key_v1(secret), rest)
    raise ValueError("no magic of the format")


def main(argv):
    if len(argv) == 5 and argv[0] == "seal":
        with open(argv[3], "rb") as f:
            blob = seal(int(argv[1]), argv[2].encode(), f.read())
        with open(argv[4], "wb") as f:
            f.write(blob)
        return 0
    if len(argv) == 4 and argv[0] == "open":
        with open(argv[2], "rb") as f:
            blob = f.read()
        try:
            plaintext = open_blob(argv[1].encode(), blob)
        except (InvalidTag, ValueError) as e:
            print(f"oracle: the blob does not open: {type(e).__name__}", file=sys.stderr)
            return 1
        with open(argv[3], "wb") as f:
            f.write(plaintext)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
