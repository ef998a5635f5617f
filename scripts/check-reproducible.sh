#!/usr/bin/env bash
# Builds the release twice with scripts/package.sh, from copies of the tracked
# files in two directories of different path lengths, one after the other,
# under different umasks and time zones, and checks that both out/
# directories hold the same files with the same bytes. The second directory's
# path holds blanks and Chinese characters, as a Windows user's folders often
# do, so that the build and the release are held to work there too.
# Both builds sign every binary with one throwaway code-signing certificate,
# made here, so that the signatures are held to the same bytes; then
# tests/release/check_release.sh checks the first release's signatures and
# its packages of each ecosystem.
# Usage: scripts/check-reproducible.sh     (TEKVO_JOBS sets the builds' parallelism)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

# The copies are no git checkouts: both take the time of this one's last commit.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
first=$work/a
second="$work/a b/工作 目录/of the second copy"
# A self-signed certificate for code signing, as a vendor's would be issued.
openssl req -x509 -newkey rsa:3072 -nodes -sha256 -days 30 -subj "/CN=tekvo_DLL test signer" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/signer.key" -out "$work/signer.pem" 2>/dev/null
export TEKVO_SIGN_PASSWORD=throwaway
openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" -out "$work/signer.p12" \
  -passout env:TEKVO_SIGN_PASSWORD
export TEKVO_SIGN_PKCS12=$work/signer.p12
for copy in "$first" "$second"; do
  mkdir -p "$copy"
  git ls-files -z | tar -c --null -T - | tar -x -C "$copy"
done
(cd "$first" && umask 022 && TZ=UTC bash scripts/package.sh >"$work/first.log" 2>&1) ||
  { cat "$work/first.log"; exit 1; }
(cd "$second" && umask 027 && TZ=CST-8 bash scripts/package.sh >"$work/second.log" 2>&1) ||
  { cat "$work/second.log"; exit 1; }

list_files() { (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort); }
files=$(list_files "$first/out")
if [ "$files" != "$(list_files "$second/out")" ]; then
  echo "check-reproducible: the two builds made different files:" >&2
  diff <(echo "$files") <(list_files "$second/out") >&2 || true
  exit 1
fi
status=0
while read -r file; do
  cmp "$first/out/$file" "$second/out/$file" >&2 || status=1
done <<<"$files"
if [ "$status" -ne 0 ]; then
  echo "check-reproducible: the two builds differ" >&2
  exit 1
fi
echo "check-reproducible: both builds made the same $(wc -l <<<"$files") files:"
(cd "$first/out" && cat SHA256SUMS)
bash tests/release/check_release.sh "$root" "$first/out" "$work/signer.pem" "$root/build/release"
