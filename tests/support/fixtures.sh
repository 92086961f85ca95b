# Sourced by the make_fixtures.sh scripts. One fixture that cannot be made (an encoder that crashes,
# a tool that is missing) must not stop the others: every failing command is named on standard
# error and the script carries on, so the tests of the other fixtures run and the test of the
# missing one fails by the file's name. The script still exits 0 (a failed CTest fixture would keep
# every dependent test from running), but its completion stamp is written only when nothing
# failed, so the next run tries again.
#
#   ff ARGS... OUTPUT        ffmpeg quietly; a failed run removes its partial output
#   fixtures_finish STAMP [CONTENT]
#                            writes the stamp when every command succeeded, reports otherwise

set -uo pipefail
set -E
fixture_failures=()
trap 'fixture_failures+=("line $LINENO: $BASH_COMMAND"); echo "fixtures: failed (line $LINENO): $BASH_COMMAND" >&2' ERR

ff() {
    local output=${!#}
    if ! ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; then
        [ -f "$output" ] && rm -f -- "$output"
        return 1
    fi
}

fixtures_finish() {
    local stamp=$1 content=${2:-done}
    trap - ERR
    if [ "${#fixture_failures[@]}" -eq 0 ]; then
        printf '%s\n' "$content" > "$stamp"
    else
        rm -f -- "$stamp"
        echo "fixtures: ${#fixture_failures[@]} command(s) failed; the tests of what they make fail by name" >&2
    fi
    exit 0
}
