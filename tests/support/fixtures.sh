# Sourced by the make_fixtures.sh scripts. One fixture that cannot be made (an encoder that crashes,
# a tool that is missing) must not stop the others: every failing command is named on standard
# error and the script carries on, so the tests of the other fixtures run and the test of the
# missing one fails by the file's name. The script still exits 0 (a failed CTest fixture would keep
# every dependent test from running), but its completion stamp is written only when nothing
# failed, so the next run tries again.
#
#   ff ARGS... OUTPUT        ffmpeg quietly; a failed run removes its partial output
#   probe MOVIE OUTPUT       what ffprobe reads from MOVIE (one "kind|key=value|..." line per stream
#                            and per packet); a failed run removes its partial output
#   fixtures_finish STAMP [CONTENT]
#                            writes the stamp when every command succeeded, reports otherwise

set -uo pipefail
fixture_failures=()
# Not inherited by functions (no set -E): a failing function is reported once, by its call.
trap 'fixture_failures+=("$LINENO"); echo "fixtures: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

ff() {
    local output=${!#} status=0
    ffmpeg -nostdin -hide_banner -loglevel error -y "$@" || status=$?
    if [ "$status" -ne 0 ]; then
        rm -f -- "$output"
        echo "fixtures: could not make $output (ffmpeg exited with $status)" >&2
        fixture_failures+=("$output")
    fi
    return "$status"
}

probe() {
    local movie=$1 output=$2 status=0
    ffprobe -v error -show_streams -show_packets -of compact=p=1:nk=0 "$movie" > "$output" || status=$?
    if [ "$status" -ne 0 ]; then
        rm -f -- "$output"
        echo "fixtures: could not probe $movie into $output (ffprobe exited with $status)" >&2
        fixture_failures+=("$output")
    fi
    return "$status"
}

fixtures_finish() {
    local stamp=$1 content=${2:-done}
    trap - ERR
    if [ "${#fixture_failures[@]}" -eq 0 ]; then
        printf '%s\n' "$content" > "$stamp"
    else
        rm -f -- "$stamp"
        echo "fixtures: not everything could be made (see above); the tests of what is missing fail by name" >&2
    fi
    exit 0
}
