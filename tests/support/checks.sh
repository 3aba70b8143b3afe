# Sourced by the shell tests that count their failures instead of stopping at
# the first: a private temporary folder $tmp (removed on exit), fail MESSAGE
# (reports one failure and goes on) and finish SUMMARY (exits 1 after any
# failure, else prints SUMMARY).
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failure(s)"
        exit 1
    fi
    echo "$1"
}
