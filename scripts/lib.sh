# Shared by scripts/test and scripts/run.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

# Installs whichever of the listed packages are missing; nothing when all are there.
install_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null 2>&1 || {
            echo "Installing needs root: run this as root or set up sudo (missing: ${missing[*]})" >&2
            return 1
        }
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# require_tool NAME...: fails, naming them, unless every one of the programs is on PATH, so that a
# check whose tool is missing fails instead of passing on nothing.
require_tool() {
    local tool missing=()
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "${0##*/}: missing program: ${missing[*]} (see scripts/packages.txt)" >&2
    return 1
}

# project_packages [GROUP...]: the packages of scripts/packages.txt in those groups ([build],
# [test-build], [desktop], [test]); with no group, all of them. An unknown group is an error.
project_packages() {
    awk -v wanted="$*" '
        BEGIN { n = split(wanted, list, " "); for (i = 1; i <= n; i++) { want[list[i]] = 1; seen[list[i]] = 0 } }
        /^[[:space:]]*(#|$)/ { next }
        /^\[.*\]$/ { group = substr($0, 2, length($0) - 2); if (group in seen) seen[group] = 1; next }
        n == 0 || (group in want) { print $1 }
        END { for (g in seen) if (!seen[g]) { print "scripts/packages.txt has no group [" g "]" > "/dev/stderr"; bad = 1 }
              exit bad }
    ' "$root/scripts/packages.txt"
}

# project_packages_into ARRAY [GROUP...]: sets the array named ARRAY to those packages, and fails,
# naming the group, on an unknown one. Callers read them through this, not through
# `mapfile < <(project_packages ...)`, which would lose that failure.
project_packages_into() {
    local -n _project_packages_array=$1
    shift
    local list
    list=$(project_packages "$@") || return 1
    _project_packages_array=()
    [ -z "$list" ] || mapfile -t _project_packages_array <<<"$list"
}

# Configures (once) and builds the tree in $root/build; arguments go to cmake --build.
build_tree() {
    build_tree_in "$root/build" "$@"
}

# build_tree_in FOLDER [cmake --build arguments]: the same for another tree; the array
# build_tree_options holds options for its configuration, given again to a tree configured before
# (one made before an option was added gets it too).
build_tree_options=()
build_tree_in() {
    local build=$1
    shift
    # Paths relative to the source root, so a clone in another folder hits the same cache.
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
    # VORAZAR_WERROR=ON (CI sets it) makes warnings fatal; it is passed on whenever it is set.
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VORAZAR_WERROR:+-DVORAZAR_WERROR=$VORAZAR_WERROR} \
            "${build_tree_options[@]+"${build_tree_options[@]}"}"
    elif [ -n "${VORAZAR_WERROR:-}" ] || [ ${#build_tree_options[@]} -gt 0 ]; then
        cmake "$build" ${VORAZAR_WERROR:+-DVORAZAR_WERROR=$VORAZAR_WERROR} \
            "${build_tree_options[@]+"${build_tree_options[@]}"}" >/dev/null
    fi
    cmake --build "$build" -j "${VORAZAR_JOBS:-$(nproc)}" "$@"
}

# CPU seconds (user and system) that this shell's finished children have used so far, read from
# the shell's own process (a builtin in a pipe or $(...) would see a subshell's instead).
children_cpu_seconds() {
    local ticks
    ticks=$(getconf CLK_TCK)
    sed 's/^.*) //' "/proc/$$/stat" | awk -v hz="$ticks" '{ printf "%.1f", ($14 + $15) / hz }'
}

# Polls until the command succeeds, for at most $1 seconds; fails when time runs out.
wait_until() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.05
    done
}

# A private desktop: Xvfb on a display number the server picks, a session bus of its own,
# openbox with the tests' configuration, a tint2 panel with a system tray, an xterm, an xclock and
# x11vnc. Exports DISPLAY, DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR and VORAZAR_VNC_PORT;
# stop_private_desktop ends all of it. Needs the [desktop] packages of scripts/packages.txt and
# x11vnc. Everything it keeps is in a temporary folder, nothing in HOME nor in the user's runtime
# folder: with a bus of its own no program autolaunches one (which would write ~/.dbus), and its
# programs' runtime folder (the bus's service folder, Vorazar's copy sockets) is the desktop's own,
# removed with it also after a kill.
private_desktop_pids=()
private_desktop_dir=""
# The openbox configuration of the private desktop; unset: the tests' own.
private_desktop_openbox_config=""
# Other temporary folders of the caller's that go with the desktop, however the script ends.
private_desktop_removes=()

# private_desktop_spawn PROGRAM [ARGUMENTS] &: runs a program of the private desktop in a session
# of its own (setsid), so that Ctrl-C in the terminal reaches the script alone, which ends the
# desktop in its own order; and with the kernel's parent-death signal, so that the program gets
# SIGTERM once this shell is gone, however it ended (SIGKILL included). Run it in the background
# from the script's own shell, not from a subshell: the signal follows the process that forked it.
private_desktop_spawn() {
    exec setsid setpriv --pdeathsig TERM "$@"
}

_private_desktop_alive() {
    kill -0 "$1" 2>/dev/null || { echo "$2 exited; its log:" >&2; cat "$private_desktop_dir/$2.log" >&2; return 2; }
}

_private_desktop_has_wm() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# True once the window manager manages at least $1 clients. Until then it nudges openbox with a
# root property change: openbox can leave a map request that came during its start-up unhandled
# until some other event wakes it.
_private_desktop_managed() {
    local count
    count=$(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*' | wc -l)
    [ "$count" -ge "$1" ] && return 0
    xprop -root -f _VORAZAR_WAKE 32c -set _VORAZAR_WAKE "$SECONDS" 2>/dev/null
    return 1
}

# True once tint2's panel window exists (its tray comes with it). The tree is read whole first:
# under pipefail, grep -q quitting at its match would fail the pipe with xwininfo's SIGPIPE.
_private_desktop_has_tray() {
    local tree
    tree=$(xwininfo -root -tree 2>/dev/null) || return 1
    [[ $tree == *'"tint2"'* ]]
}

# start_private_desktop [WIDTHxHEIGHT] [MONITORS]: with MONITORS 2 the screen is split into two
# RandR monitors side by side, each half as wide, the left one primary.
start_private_desktop() {
    local size=${1:-1440x900}
    local monitors=${2:-1}
    private_desktop_dir=$(mktemp -d "${TMPDIR:-/tmp}/vorazar-desktop-XXXXXX")
    local dir=$private_desktop_dir
    mkdir -m 700 "$dir/runtime"
    export XDG_RUNTIME_DIR="$dir/runtime"

    # Removes the desktop's temporary folders once this shell is gone, also when it was killed
    # and could not remove them itself.
    private_desktop_spawn sh -c 'trap "rm -rf \"\$@\"; exit 0" TERM; setpriv --pdeathsig KILL sleep infinity & wait' \
        sh "$dir" "${private_desktop_removes[@]+"${private_desktop_removes[@]}"}" >/dev/null 2>&1 &
    private_desktop_pids+=("$!")

    # The desktop's own session bus: its programs and Vorazar never reach the user's.
    private_desktop_spawn dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" \
        --print-address=4 4>"$dir/bus-address" >"$dir/dbus-daemon.log" 2>&1 &
    local bus=$!
    private_desktop_pids+=("$bus")
    wait_until 15 grep -q . "$dir/bus-address" || { _private_desktop_alive "$bus" dbus-daemon; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus-address")
    export DBUS_SESSION_BUS_ADDRESS
    unset DBUS_SESSION_BUS_PID DBUS_SESSION_BUS_WINDOWID

    private_desktop_spawn Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$dir/display" >"$dir/Xvfb.log" 2>&1 &
    local xvfb=$!
    private_desktop_pids+=("$xvfb")
    wait_until 15 grep -q . "$dir/display" || { _private_desktop_alive "$xvfb" Xvfb; return 1; }
    export DISPLAY=":$(head -n1 "$dir/display")"
    if [ "$monitors" = 2 ]; then
        _private_desktop_split_monitors "$size" || { echo "xrandr could not split the screen" >&2; return 1; }
    fi

    # openbox keeps its log and sessions under XDG_CACHE_HOME: the desktop's own folder here.
    XDG_CACHE_HOME="$dir/cache" private_desktop_spawn openbox --config-file "${private_desktop_openbox_config:-$root/tests/x11/openbox-rc.xml}" >"$dir/openbox.log" 2>&1 &
    private_desktop_pids+=("$!")
    wait_until 15 _private_desktop_has_wm || { echo "openbox did not start; its log:" >&2; cat "$dir/openbox.log" >&2; return 1; }

    # A compositing manager, so translucent overlays (the snap preview, the island) blend with
    # the windows beneath them as on a user's desktop. It quits at once when another one runs.
    # VORAZAR_COMPOSITOR=picom runs picom (xrender, shadows, fading) in place of xcompmgr. No vsync:
    # Xvfb offers picom no vsync method on two monitors or once its session starts over.
    local compositor_name=${VORAZAR_COMPOSITOR:-xcompmgr}
    case "$compositor_name" in
        xcompmgr) private_desktop_spawn xcompmgr >"$dir/xcompmgr.log" 2>&1 & ;;
        picom) : >"$dir/picom.conf"
               private_desktop_spawn picom --config "$dir/picom.conf" --backend xrender --shadow --fading >"$dir/picom.log" 2>&1 & ;;
        *) echo "VORAZAR_COMPOSITOR must be xcompmgr or picom, not '$compositor_name'" >&2; return 1 ;;
    esac
    local compositor=$!
    private_desktop_pids+=("$compositor")
    sleep 0.5
    _private_desktop_alive "$compositor" "$compositor_name" || return 1

    # A panel with a system tray along the bottom, as on a user's desktop; its strut keeps the
    # work area, and so every layout, above it.
    private_desktop_spawn tint2 -c "$root/scripts/tint2rc" >"$dir/tint2.log" 2>&1 &
    private_desktop_pids+=("$!")
    wait_until 15 _private_desktop_has_tray || { echo "tint2 did not start its tray; its log:" >&2; cat "$dir/tint2.log" >&2; return 1; }

    private_desktop_spawn xterm -geometry 100x30+80+80 >"$dir/xterm.log" 2>&1 &
    private_desktop_pids+=("$!")
    private_desktop_spawn xclock -geometry 200x150+900+100 >"$dir/xclock.log" 2>&1 &
    private_desktop_pids+=("$!")
    wait_until 15 _private_desktop_managed 2 || { echo "xterm and xclock did not appear" >&2; return 1; }

    # -localhost: the VNC server listens on the loopback interface only, so -nopw exposes the
    # private desktop to this machine's users alone (reach it from elsewhere through ssh -L).
    private_desktop_spawn x11vnc -localhost -display "$DISPLAY" -forever -shared -nopw -autoport 5900 >"$dir/x11vnc.log" 2>&1 &
    local vnc=$!
    private_desktop_pids+=("$vnc")
    wait_until 15 grep -q '^PORT=' "$dir/x11vnc.log" || { _private_desktop_alive "$vnc" x11vnc; return 1; }
    VORAZAR_VNC_PORT=$(sed -n 's/^PORT=//p' "$dir/x11vnc.log" | head -n1)
    export VORAZAR_VNC_PORT
}

_private_desktop_split_monitors() {
    local width=${1%x*} height=${1#*x}
    local half=$((width / 2))
    local mm_half=$(((half * 254 + 480) / 960)) mm_height=$(((height * 254 + 480) / 960))
    # Xvfb's one output, "screen", goes to the left monitor, which so becomes primary.
    xrandr --setmonitor left "$half/${mm_half}x$height/$mm_height+0+0" screen >/dev/null &&
        xrandr --setmonitor right "$((width - half))/${mm_half}x$height/$mm_height+$half+0" none >/dev/null &&
        wait_until 15 _private_desktop_has_monitors 2
}

_private_desktop_has_monitors() {
    [ "$(xrandr --listmonitors 2>/dev/null | sed -n 's/^Monitors: //p')" = "$1" ]
}

stop_private_desktop() {
    local i
    for ((i = ${#private_desktop_pids[@]} - 1; i >= 0; i--)); do
        kill "${private_desktop_pids[i]}" 2>/dev/null || true
    done
    for i in "${private_desktop_pids[@]}"; do
        wait "$i" 2>/dev/null || true
    done
    private_desktop_pids=()
    [ -n "$private_desktop_dir" ] && rm -rf "$private_desktop_dir"
    private_desktop_dir=""
}

# What a test run leaves behind. test_run_begin marks the run's environment (VORAZAR_TEST_RUN, a
# value of this run's own that every program it starts inherits) and lists what the temporary
# folders hold. test_run_leftovers then names each process of the run still running, and each
# entry the run made in those folders that is still there, and fails when it names any.
#
# A process is the run's when it has the mark, when the run's shell started it, when the session
# bus or X display it was given is served by a process of the run, or when a process of the run
# started it. An entry is the run's when it is new since the listing (a path it did not hold, of
# this user, changed since the run began), held by no process outside the run (open, bound, or a
# working folder, also one inside the entry: a path a process merely names is held by none), not
# in a folder that was there before and that such a process works in (holds a path inside), and
# still there a few seconds later (another program's file in passing goes). Within a new folder
# only the folder is named. The run's own work tree (the checkout whose scripts it runs, its build
# folders inside) is never listed, wherever it lies. The folders an X or ICE server makes at its
# first start are no leftovers; what is left inside them is. The listing walks each folder to a
# depth of test_run_depth (16) without leaving its file system and keeps at most test_run_most
# (500000) entries of this user's, so that a huge /tmp costs a bounded walk: deeper entries go
# unchecked.
test_run_depth=16
test_run_most=500000
test_run_system_folders=(/tmp/.X11-unix /tmp/.ICE-unix)

# test_run_folders [find tests]: the entries of this user's in the temporary folders, sorted,
# the run's work tree (once test_run_begin has set it) and what it holds left out.
test_run_folders() {
    local folders=() folder own=()
    for folder in /tmp /var/tmp /dev/shm ${XDG_RUNTIME_DIR:+"$XDG_RUNTIME_DIR"}; do
        [ ! -d "$folder" ] || folders+=("$folder")
    done
    [ ${#folders[@]} -eq 0 ] && return 0
    # find -path reads a pattern: the tree's own *, ?, [ and \ are escaped.
    [ -z "${_test_run_tree:-}" ] || own=(-path "$(sed 's/[][*?\\]/\\&/g' <<<"$_test_run_tree")" -prune -o)
    { find "${folders[@]}" -xdev -mindepth 1 -maxdepth "$test_run_depth" "${own[@]+"${own[@]}"}" \
        -uid "$(id -u)" "$@" -printf '%p\n' 2>/dev/null || true; } |
        head -n "$test_run_most" | LC_ALL=C sort -u
}

test_run_begin() {
    VORAZAR_TEST_RUN="$(date +%s).$$.$RANDOM"
    export VORAZAR_TEST_RUN
    # The checkout as the file system names it: find lists the place a link leads to.
    _test_run_tree=$(cd "$root" && pwd -P)
    _test_run_shell=$BASHPID
    _test_run_start=$(date +%s)
    _test_run_before=$(test_run_folders)
}

# One look at every process: "run PID COMMAND LINE" for each process of the run still running,
# "other PID" for each outside it. The check itself is neither: the processes it runs in, and all
# that the shell's child it runs in has started. Run it in a command substitution of its own, with
# nothing else of the run's shell running beside it.
_test_run_scan() {
    local -A parent=() children=() marked=() uses=() ended=() run=() mine=() serves=()
    local file pid rest fields entry text uses_of
    for file in /proc/[0-9]*/stat; do
        pid=${file#/proc/}
        pid=${pid%/stat}
        read -r rest 2>/dev/null <"$file" || continue
        rest=${rest##*) }
        fields=($rest)
        [ "${fields[0]}" != Z ] || ended[$pid]=1
        parent[$pid]=${fields[1]}
        children[${fields[1]}]+=" $pid"
        uses_of=""
        while IFS= read -r -d '' entry; do
            case "$entry" in
                "VORAZAR_TEST_RUN=$VORAZAR_TEST_RUN") marked[$pid]=1 ;;
                DBUS_SESSION_BUS_ADDRESS=* | DBUS_STARTER_ADDRESS=*)
                    text=${entry#*=}
                    [[ $text =~ (path|abstract)=([^,\;]*) ]] && uses_of+=" ${BASH_REMATCH[2]}" ;;
                DISPLAY=*)
                    [[ ${entry#DISPLAY=} =~ ^(unix)?:([0-9]+) ]] && uses_of+=" /tmp/.X11-unix/X${BASH_REMATCH[2]}" ;;
            esac
        done 2>/dev/null <"/proc/$pid/environ"
        uses[$pid]=$uses_of
    done
    # The check: this shell, its ancestors up to the first process (the run's shell among them,
    # whatever its pid), and the subtree of its ancestor that the run's shell started.
    local top=$BASHPID
    pid=$BASHPID
    while [ "${pid:-0}" -gt 0 ]; do
        mine[$pid]=1
        [ "${parent[$pid]:-0}" = "${_test_run_shell:-}" ] && top=$pid
        pid=${parent[$pid]:-0}
    done
    local queue=("$top")
    while [ ${#queue[@]} -gt 0 ]; do
        pid=${queue[-1]}
        unset 'queue[-1]'
        mine[$pid]=1
        queue+=(${children[$pid]:-})
    done

    # The run: the marked processes and the run's shell's children, then what these start and
    # the users of the buses and displays they serve, until nothing is added.
    local seeds=() added
    for pid in "${!marked[@]}"; do seeds+=("$pid"); done
    seeds+=(${children[${_test_run_shell:-0}]:-})
    while [ ${#seeds[@]} -gt 0 ]; do
        added=()
        for pid in "${seeds[@]}"; do
            [ -z "${run[$pid]:-}${mine[$pid]:-}" ] && [ -n "${parent[$pid]:-}" ] || continue
            run[$pid]=1
            added+=("$pid")
        done
        seeds=()
        [ ${#added[@]} -eq 0 ] && break
        for pid in "${added[@]}"; do seeds+=(${children[$pid]:-}); done
        while read -r text; do serves[${text#@}]=1; done < <(_test_run_bound_sockets "${added[@]}")
        for pid in "${!uses[@]}"; do
            [ -z "${run[$pid]:-}" ] || continue
            for text in ${uses[$pid]}; do
                [ -z "${serves[${text#@}]:-}" ] || { seeds+=("$pid"); break; }
            done
        done
    done
    for pid in "${!parent[@]}"; do
        [ -z "${mine[$pid]:-}" ] || continue
        if [ -n "${run[$pid]:-}" ]; then
            [ -n "${ended[$pid]:-}" ] || echo "run $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
        else
            echo "other $pid"
        fi
    done
}

# The paths of the local sockets these processes hold ("@" before an abstract name).
_test_run_bound_sockets() {
    local links=() pid
    for pid in "$@"; do links+=("/proc/$pid/fd"); done
    { find "${links[@]}" -mindepth 1 -maxdepth 1 -type l -printf '%l\n' 2>/dev/null || true; } |
        awk 'NR == FNR { if (FNR > 1 && $8 != "") socket["socket:[" $7 "]"] = $8; next }
             $0 in socket { print socket[$0] }' /proc/net/unix - | LC_ALL=C sort -u
}

# The processes of the run still running, "pid command line" a line.
_test_run_processes() {
    local scan
    scan=$(_test_run_scan)
    sed -n 's/^run //p' <<<"$scan"
}

# Paths the processes outside the run hold: their working folders, open files and bound sockets.
# A path one merely names (in its command line or environment) is not held.
_test_run_held_by_others() {
    local links=() pid scan
    scan=$(_test_run_scan)
    for pid in $(sed -n 's/^other //p' <<<"$scan"); do
        links+=("/proc/$pid/cwd" "/proc/$pid/fd")
    done
    [ ${#links[@]} -eq 0 ] && return 0
    { find "${links[@]}" -maxdepth 1 -type l -printf '%l\n' 2>/dev/null || true; } |
        awk 'NR == FNR { if (FNR > 1 && $8 != "") socket["socket:[" $7 "]"] = $8; next }
             /^\// { print; next }
             $0 in socket { print socket[$0] }' /proc/net/unix - | LC_ALL=C sort -u
}

# The entries the run made that are still there, a new folder's contents left out, and no
# process outside the run holds.
_test_run_new_files() {
    local held new
    new=$(LC_ALL=C comm -13 <(echo "$_test_run_before") <(test_run_folders -newerct "@$((_test_run_start - 1))"))
    [ -n "$new" ] || return 0
    held=$(_test_run_held_by_others)
    # A folder that was there before and that a process outside the run works in (holds a path
    # inside) is that program's: what appears in it is not the run's. The temporary folders
    # themselves and the system's X and ICE folders are everyone's, so the rule stops there.
    awk -v skipped="${test_run_system_folders[*]}" -v shared="/tmp /var/tmp /dev/shm ${XDG_RUNTIME_DIR:-}" '
        BEGIN { n = split(skipped, list, " "); for (i = 1; i <= n; i++) skip[list[i]] = everyones[list[i]] = 1
                n = split(shared, list, " "); for (i = 1; i <= n; i++) everyones[list[i]] = 1 }
        # A file of the entries: the new ones; the rest: the held paths.
        FILENAME == "-" { if ($0 != "" && !($0 in skip)) { new[$0] = 1; order[++count] = $0 } next }
        { held[$0] = 1 }
        END {
            for (i = 1; i <= count; i++) {
                e = order[i]
                # Inside a new folder: that folder stands for it.
                for (p = e; sub(/\/[^\/]*$/, "", p) && p != "";) if (p in new) break
                if (p != "" && p in new) continue
                found = 0
                for (h in held) if (index(h, e) == 1 && (length(h) == length(e) || substr(h, length(e) + 1, 1) == "/")) { found = 1; break }
                q = e
                sub(/\/[^\/]*$/, "", q)
                if (!found && !(q in everyones))
                    for (h in held) if (index(h, q "/") == 1) { found = 1; break }
                if (!found) print e
            }
        }' <(echo "$held") - <<<"$new"
}

_test_run_no_processes() { [ -z "$(_test_run_processes)" ]; }
_test_run_none_of() {
    local entry
    while IFS= read -r entry; do
        [ -e "$entry" ] || [ -L "$entry" ] && return 1
    done <<<"$1"
    return 0
}

test_run_leftovers() {
    # Programs being ended as the run ends get a moment to go. A file that goes within a few
    # seconds was another program's in passing: only one still there then is counted.
    wait_until 10 _test_run_no_processes || true
    local processes files first
    first=$(_test_run_new_files)
    [ -z "$first" ] || wait_until 5 _test_run_none_of "$first" || true
    processes=$(_test_run_processes)
    files=$(LC_ALL=C comm -12 <(echo "$first") <(_test_run_new_files))
    [ -z "$processes" ] && [ -z "$files" ] && return 0
    echo
    echo "Left behind by this run:"
    [ -z "$processes" ] || sed 's/^/  still running: pid /' <<<"$processes"
    [ -z "$files" ] || sed 's/^/  left in a temporary folder: /' <<<"$files"
    return 1
}
