// The exam pages' use of the shell's page interface: show the shell's version and the launch id.
(function () {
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
    window.addEventListener("kestrovalockwaylaunch", show);
    document.addEventListener("DOMContentLoaded", show);
})();
