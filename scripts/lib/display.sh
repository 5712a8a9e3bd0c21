# Sourced. Starts a private Xvfb on a display it picks itself (-displayfd) and exports DISPLAY.
# orlu_stop_display ends it.
orlu_start_display() {
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    ORLU_XVFB_PID=$!
    local number=""
    read -r -t 20 number <"$fifo" || true
    rm -f "$fifo"
    if [[ -z "$number" ]]; then
        echo "could not start Xvfb" >&2
        return 1
    fi
    export DISPLAY=":$number"
}

orlu_stop_display() {
    if [[ -n "${ORLU_XVFB_PID:-}" ]]; then
        kill "$ORLU_XVFB_PID" 2>/dev/null || true
        wait "$ORLU_XVFB_PID" 2>/dev/null || true
        unset ORLU_XVFB_PID
    fi
}
