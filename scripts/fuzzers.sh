# shellcheck shell=bash
# Runs the fuzzers of the preset `fuzz`. Sourced by ./run.

fuzz_packages=(clang libclang-rt-14-dev llvm-14)

# run_fuzzer <seconds> <name>
# Starts with the inputs in the tree and those that earlier runs have left in build/fuzz/runs/<name>/corpus/.
run_fuzzer() {
    local seconds=$1 name=$2
    local folder=build/fuzz/runs/$name
    mkdir -p "$folder/corpus"
    export ASAN_OPTIONS=quarantine_size_mb=32 UBSAN_OPTIONS=print_stacktrace=1
    if "build/fuzz/tests/fuzz/${name}_fuzzer" -max_total_time="$seconds" \
        -timeout=60 -artifact_prefix="$folder/" "$folder/corpus" "tests/fuzz/inputs/$name" >"$folder/log" 2>&1; then
        echo "$name: $(awk '/DONE/ { print substr($1, 2), "inputs,", $4, "edges covered" }' "$folder/log")"
    else
        printf '%s\n' "$(grep -v '^#[0-9]' "$folder/log" | tail -n 100)" "$name: FAILED, see $folder/log" >&2
        return 1
    fi
}

# run_fuzzers <seconds>
run_fuzzers() {
    export -f run_fuzzer
    basename --multiple tests/fuzz/inputs/* |
        xargs --max-args=1 --max-procs="$(nproc)" bash -c 'run_fuzzer "$@"' - "$1" ||
        fail "a fuzzer has found a fault; once it is mended, keep its input in tests/fuzz/inputs/"
}
