# Sourced. Prepares a private Wine prefix and keeps it running for a test run:
#   orlu_start_wine BUILD_DIR   (needs DISPLAY)   ...   orlu_stop_wine
# It writes BUILD_DIR/wine-env, which scripts/wine-run reads when the variables are not set.
orlu_start_wine() {
    local build_dir=$1
    export WINEPREFIX="$build_dir/wineprefix"
    export WINEARCH=win64
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$WINEPREFIX"
    # The server first, persistent, so that wineboot and every test share it.
    wineserver -p
    if [[ ! -f "$WINEPREFIX/.orlu-ready" ]]; then
        wineboot -i >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
        touch "$WINEPREFIX/.orlu-ready"
    fi
    # A test that crashes must fail at once with its backtrace on standard error: the crash dialog
    # would wait for a click that never comes, until ctest's timeout. Prefixes made before this
    # setting get it too.
    if [[ ! -f "$WINEPREFIX/.orlu-no-crash-dialog" ]]; then
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
            >/dev/null 2>&1
        touch "$WINEPREFIX/.orlu-no-crash-dialog"
    fi
    # Start the prefix's services now, with nothing attached: started by the first test instead,
    # they would inherit that test's output pipe and keep ctest waiting after it ends.
    wine cmd /c ver </dev/null >/dev/null 2>&1 || true
    # One wine process kept alive for the whole run keeps the prefix's services up between tests.
    (sleep infinity | wine cmd >/dev/null 2>&1) &
    ORLU_WINE_KEEPALIVE=$!
    {
        echo "export WINEPREFIX='$WINEPREFIX'"
        echo "export WINEARCH=win64"
        echo "export WINEDEBUG=-all"
        echo "export WINEDLLOVERRIDES='mscoree,mshtml='"
        echo "export DISPLAY='$DISPLAY'"
    } >"$build_dir/wine-env"
}

orlu_stop_wine() {
    if [[ -n "${ORLU_WINE_KEEPALIVE:-}" ]]; then
        pkill -P "$ORLU_WINE_KEEPALIVE" 2>/dev/null || true
        kill "$ORLU_WINE_KEEPALIVE" 2>/dev/null || true
        unset ORLU_WINE_KEEPALIVE
    fi
    if [[ -n "${WINEPREFIX:-}" ]]; then
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
    fi
}
