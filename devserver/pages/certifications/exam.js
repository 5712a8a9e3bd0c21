// The exam pages' use of the shell's page interface: show the shell's version and the launch id,
// and tell devserver what the page saw (GET /__seen), so tests can follow the page from outside.
(function () {
    function seen(event) {
        var shell = window.KestrovaLockway;
        var query = new URLSearchParams({
            event: event,
            page: location.pathname,
            shell: shell ? "yes" : "no",
            version: shell ? String(shell.version) : "",
            platform: shell ? String(shell.platform) : "",
            launchId: shell && shell.launchId !== null && shell.launchId !== undefined
                ? String(shell.launchId) : ""
        });
        fetch("/__seen?" + query.toString(), { cache: "no-store" }).catch(function () {});
    }
    window.__examSeen = seen;

    function show() {
        var shell = window.KestrovaLockway;
        var info = document.getElementById("shell");
        var launch = document.getElementById("launch-id");
        if (info) {
            info.textContent = shell ? "Kestrova Lockway " + shell.version + " (" + shell.platform + ")"
                                     : "not in the shell";
        }
        if (launch) {
            var id = shell ? shell.launchId : null;
            launch.textContent = id === null || id === undefined ? "waiting for a launch id" : id;
            if (id !== null && id !== undefined) launch.setAttribute("data-launch-id", id);
        }
    }
    window.addEventListener("kestrovalockwaylaunch", function () { show(); seen("launch"); });
    document.addEventListener("DOMContentLoaded", function () { show(); seen("ready"); });
})();
