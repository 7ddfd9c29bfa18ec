#!/usr/bin/env python3
"""Prints the expected share-link tokens used by test_location_share.cpp.

Independent of the console's code: the payload is built with the json module, signed with
hmac/hashlib, and encoded with a base32 written here from the alphabet's definition.
"""
import hashlib
import hmac
import json

ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"


def b32(data: bytes) -> str:
    bits = "".join(f"{b:08b}" for b in data)
    bits += "0" * (-len(bits) % 5)
    return "".join(ALPHABET[int(bits[i:i + 5], 2)] for i in range(0, len(bits), 5))


def regroup(raw: str) -> str:
    groups, cur = [], ""
    for ch in raw:
        if ch == "-":
            if cur:
                groups.append(cur)
                cur = ""
            continue
        cur += ch
        if len(cur) == 5:
            groups.append(cur)
            cur = ""
    if cur:
        groups.append(cur)
    return "-".join(groups)


def token(bid, ref, exp, nonce, secret):
    payload = json.dumps({"bid": bid, "ref": ref, "exp": exp, "nonce": nonce},
                         separators=(",", ":"), ensure_ascii=False).encode("utf-8")
    sig = hmac.new(secret.encode("utf-8"), payload, hashlib.sha256).digest()[:5]
    return regroup(b32(payload) + "-" + b32(sig))


CASES = [
    ("bk_7Hq2", "CB1042", 1773216000, "0a1b2c3d", "demo-share-secret"),
    ("x", "", 0, "00000000", "k"),
    ("bk_\u00e9t\u00e9", "CB 42 \u2014 \u0939\u093f\u0902\u0926\u0940", 1800000000, "ffffffff", "s\u00e9cret"),
    ("quote\"back\\slash", "tab\tnl\n", 1773216901, "deadbeef", "demo-share-secret"),
]

if __name__ == "__main__":
    for c in CASES:
        print(json.dumps(list(c) + [token(*c)], ensure_ascii=True))
