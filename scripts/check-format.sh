#!/usr/bin/env bash
# Fails when a C++ file of ours differs from what clang-format (.clang-format) would write.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "check-format: every file follows .clang-format"
