# Sourced by the terminal programs' shell tests: a fresh folder $dir, removed when the test ends, and fail(), which
# prints a failure, counts it in $failures and goes on.
#   . "$(dirname "$0")/../../common/tests/shell_test.sh"
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Whether the program is built with AddressSanitizer, which reserves terabytes of address space: a limit on the
# address space (ulimit -v) cannot be tried on it.
address_sanitized() {
  ldd "$1" 2>/dev/null | grep -q libasan
}
