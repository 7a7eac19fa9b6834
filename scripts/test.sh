#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# VESMAR_WERROR=ON (CI sets it) turns every warning of our own code into an error.
werror=${VESMAR_WERROR:-OFF}
"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"
"$root/scripts/check-layers.sh"
"$root/scripts/build.sh" -DVESMAR_WERROR="$werror"
# Every package the build read from must come from the package list (a hand-installed one would
# make this machine green and a fresh one fail).
checker="$root/../shared/tools/check-install-steps"
if [ -x "$checker" ]; then "$checker" "$root/build" "$root/scripts/packages.txt"; fi
cd "$root/build"
ctest --output-on-failure -j2 --timeout 600
"$root/scripts/device-oracle.sh" "$root/build"
# The Debian package: built, its contents and desktop files checked, run from an unpacked root.
"$root/scripts/package-check.sh" "$root/build"

# Sanitizers: the non-GUI tests built with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# in their own folder, which also holds the carve fuzzer (libFuzzer needs clang, so one build
# serves both). Then a bounded fuzz run, seeded with the fixture databases.
sanitize="$root/build-sanitize"
BUILD_DIR="$sanitize" "$root/scripts/build.sh" -DVESMAR_BUILD_GUI=OFF -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVESMAR_SANITIZE=address,undefined -DVESMAR_BUILD_FUZZ=ON -DVESMAR_WERROR="$werror"
ctest --test-dir "$sanitize" --output-on-failure -j2 --timeout 900
fuzz="$sanitize/fuzz-run"
rm -rf "$fuzz" && mkdir -p "$fuzz/corpus"
"$sanitize/bin/carve_fuzz_seeds" "$fuzz/seeds"
# Inputs that once crashed or hung a fuzzer are read first (tests/fuzz/regressions), under the
# same time limit.
(cd "$fuzz" && "$sanitize/bin/carve_fuzzer" -max_total_time=40 -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 corpus seeds "$root/tests/fuzz/regressions/carve")
# The drivers' parsers and joins over the same seeds (the demo's sms.db needs the longer inputs).
mkdir -p "$fuzz/driver-corpus"
(cd "$fuzz" && "$sanitize/bin/driver_fuzzer" -max_total_time=20 -max_len=131072 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 driver-corpus seeds)
# The write-ahead log reader, the plist pre-check and the column decoders, briefly each.
ts="$root/../shared/anchors/imessage-exporter/imessage-database/test_data/typedstream"
"$sanitize/bin/decoder_fuzz_seeds" "$fuzz/wal-seeds" "$fuzz/plist-seeds" "$fuzz/document-seeds" \
  $( [ -d "$ts" ] && echo "$ts" )
for target in wal plist_guard document; do
  seeds="$fuzz/${target%_guard}-seeds"
  mkdir -p "$fuzz/$target-corpus"
  (cd "$fuzz" && "$sanitize/bin/${target}_fuzzer" -max_total_time=10 -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 "$target-corpus" "$seeds")
done
