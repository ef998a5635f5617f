#!/usr/bin/env bash
# Signs each FILE (a DLL or EXE) in place with Authenticode, SHA-256, by
# osslsigncode, with the certificate that the environment names:
#   TEKVO_SIGN_PKCS12, TEKVO_SIGN_PASSWORD    a PKCS#12 file and its password; or
#   TEKVO_SIGN_PKCS11_MODULE                  a token's PKCS#11 module (.so), with
#   TEKVO_SIGN_PKCS11_KEY                     the key's PKCS#11 URI, and the certificate:
#   TEKVO_SIGN_PKCS11_CERT or TEKVO_SIGN_CERTS  its PKCS#11 URI, or a PEM file of the
#                                             certificate and its chain;
#   TEKVO_SIGN_PKCS11_ENGINE                  the OpenSSL PKCS#11 engine, where
#                                             osslsigncode does not find its own;
#   TEKVO_SIGN_PASSWORD                       for a token, its PIN;
#   TEKVO_SIGN_TIMESTAMP_URL                  the vendor's RFC 3161 time-stamp server
#                                             (none: no time stamp).
# The signing time is SOURCE_DATE_EPOCH, so that a signature without a time
# stamp depends only on the file and the certificate: two builds of one commit
# signed with one certificate give the same bytes.
# Usage: SOURCE_DATE_EPOCH=<seconds> scripts/sign.sh FILE ...
#        scripts/sign.sh --enabled     (exit status 0 when a certificate is given)
set -euo pipefail
if [ -z "${TEKVO_SIGN_PKCS12:-}" ] && [ -z "${TEKVO_SIGN_PKCS11_MODULE:-}" ]; then
  [ "${1:-}" = --enabled ] && exit 1
  echo "sign: neither TEKVO_SIGN_PKCS12 nor TEKVO_SIGN_PKCS11_MODULE names a certificate" >&2
  exit 2
fi
[ "${1:-}" = --enabled ] && exit 0
if [[ ! "${SOURCE_DATE_EPOCH:-}" =~ ^[0-9]+$ ]]; then
  echo "sign: SOURCE_DATE_EPOCH must hold the signing time in seconds since 1970" >&2
  exit 2
fi

options=(-h sha256 -n tekvo_DLL -time "$SOURCE_DATE_EPOCH")
if [ -n "${TEKVO_SIGN_PKCS12:-}" ]; then
  options+=(-pkcs12 "$TEKVO_SIGN_PKCS12")
else
  : "${TEKVO_SIGN_PKCS11_KEY:?sign: TEKVO_SIGN_PKCS11_KEY must name the key on the token}"
  options+=(-pkcs11module "$TEKVO_SIGN_PKCS11_MODULE" -key "$TEKVO_SIGN_PKCS11_KEY")
  if [ -n "${TEKVO_SIGN_PKCS11_ENGINE:-}" ]; then
    options+=(-pkcs11engine "$TEKVO_SIGN_PKCS11_ENGINE")
  fi
  if [ -n "${TEKVO_SIGN_PKCS11_CERT:-}" ]; then
    options+=(-pkcs11cert "$TEKVO_SIGN_PKCS11_CERT")
  else
    options+=(-certs "${TEKVO_SIGN_CERTS:?sign: TEKVO_SIGN_PKCS11_CERT or TEKVO_SIGN_CERTS must name the certificate}")
  fi
fi
if [ -n "${TEKVO_SIGN_TIMESTAMP_URL:-}" ]; then
  options+=(-ts "$TEKVO_SIGN_TIMESTAMP_URL")
fi

for file in "$@"; do
  # The password goes through a pipe, not the command line, which other
  # users of the machine can read.
  if [ -n "${TEKVO_SIGN_PASSWORD:-}" ]; then
    osslsigncode sign "${options[@]}" -readpass <(printf '%s' "$TEKVO_SIGN_PASSWORD") \
      -in "$file" -out "$file.signed" >/dev/null
  else
    osslsigncode sign "${options[@]}" -in "$file" -out "$file.signed" >/dev/null
  fi
  mv "$file.signed" "$file"
done
