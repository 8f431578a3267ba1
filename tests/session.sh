#!/bin/sh
# Runs a command inside a private desktop session: an Xvfb display (or, with TAMAKAZU_DISPLAY,
# a headless Wayland compositor, see below), a D-Bus session bus (the accessibility bus starts on
# it when asked for) and a sound server whose default sink is a
# null sink (record its monitor, "tamakazu_null.monitor", to hear what was played). Nothing of
# the caller's own display, bus or sound server is used. Either server suspends its sink after
# 5 s with nothing playing or recording, as a desktop's does: PulseAudio with
# module-suspend-on-idle (which Debian's default.pa loads), PipeWire by WirePlumber's own
# default (suspend-node.lua).
#
#   TAMAKAZU_SOUND=pulseaudio   PulseAudio (the default)
#   TAMAKAZU_SOUND=pipewire     PipeWire with WirePlumber and its PulseAudio server
#   TAMAKAZU_QUANTUM=2048       PipeWire's graph cycle in frames (1024 unless told)
#   TAMAKAZU_BUSY_CLIENT=100    PipeWire: another client playing silence through the PulseAudio
#                               server from before the test on, as a music player or a browser
#                               does, asking for that many ms (pacat --latency-msec, refilled
#                               every half of it): the graph runs at the longer cycle it asks for
#                               (at 100, PipeWire sets its latency to 50 ms: 2048 frames)
#   TAMAKAZU_SINK_LATENCY=500   PulseAudio: the default sink a tunnel of that many ms into the
#                               null sink, as a network or Bluetooth sink
#   TAMAKAZU_IDLE_PIPEWIRE=1    PulseAudio: a PipeWire daemon beside it that owns no sound card
#                               (pipewire alone, as KDE Plasma runs one for screen sharing), its
#                               runtime folder in PIPEWIRE_RUNTIME_DIR, where its clients look
#   TAMAKAZU_DISPLAY=x11 (the default), wayland, xwayland, gnome or kde: see below
#   TAMAKAZU_SCREEN=1280x1024x24  the screen's size, in the desktop's own units at its scale
#   TAMAKAZU_SCALE=1 or 2         the desktop's scale factor (gnome and kde)
#   TAMAKAZU_WINE=tests/wine.sh   Windows programs run under Wine, with a prefix and a Wine
#                                 server of the session's own and openbox on the X display
#
# The script named by TAMAKAZU_SOUND_SERVER makes the server fail under a test: "freeze SECONDS"
# stops it for that long (on PipeWire its PulseAudio server, while the graph and the sink's clock
# run on, as a sound card's would), on PipeWire "freeze-graph SECONDS" stops PipeWire itself,
# "suspend SECONDS" stops the null sink for that long (pactl suspend-sink; on PipeWire the sink's
# node paused), and on PulseAudio "restart SECONDS" kills it and starts it again that long after.
#
# On PipeWire TAMAKAZU_GRAPH_CYCLE tells the cycle, in frames, that the graph runs at with the
# session's own clients: the tests' recordings ask for it, so that they change no cycle.
set -eu
[ -n "${TAMAKAZU_TRACE:-}" ] && set -x

dir=$(mktemp -d "${TMPDIR:-/tmp}/tamakazu-session.XXXXXX")
xpid=
wpid=
systembuspid=
gsdpid=
pwpids=
buspid=
wmpid=
graph_pid=
cleanup() {
    if [ -s "$dir/pulse.pid" ]; then
        kill -CONT "$(cat "$dir/pulse.pid")" 2>/dev/null || true
        kill "$(cat "$dir/pulse.pid")" 2>/dev/null || true
    fi
    for pid in $pwpids; do
        kill -CONT "$pid" 2>/dev/null || true
        kill "$pid" 2>/dev/null || true
    done
    [ -n "$buspid" ] && kill -- "-$buspid" 2>/dev/null || true
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
    [ -n "$wpid" ] && kill "$wpid" 2>/dev/null || true
    [ -n "$gsdpid" ] && kill "$gsdpid" 2>/dev/null || true
    [ -n "$systembuspid" ] && kill "$systembuspid" 2>/dev/null || true
    [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null || true
    [ -n "${TAMAKAZU_WINE:-}" ] && wineserver -k 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() { # seconds, command...
    n=$(($1 * 10))
    shift
    while ! "$@" >/dev/null 2>&1; do
        n=$((n - 1))
        if [ "$n" -le 0 ]; then
            return 1
        fi
        sleep 0.1
    done
}

# Waits as wait_for does; in vain, ends the session, saying what did not come and showing the log
# that may tell why.
wait_or_give_up() { # seconds, log, what did not come, command...
    seconds=$1 log=$2 message=$3
    shift 3
    wait_for "$seconds" "$@" && return 0
    echo "session.sh: $message" >&2
    cat "$log" >&2
    exit 1
}

# In a process group of its own, so the services it starts (the accessibility bus) end with it.
# Started after the display, so they find it, except where the compositor needs the bus.
session_bus() {
    setsid dbus-daemon --session --nofork --nopidfile --print-address=3 \
        3>"$dir/bus" >"$dir/dbus.log" 2>&1 </dev/null &
    buspid=$!
    wait_or_give_up 20 "$dir/dbus.log" "the D-Bus session bus did not start" test -s "$dir/bus"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$dir/bus")
    export DBUS_SESSION_BUS_ADDRESS
}
# Programs keep their runtime files (and the accessibility bus its socket) in the session.
mkdir -p "$dir/runtime"
chmod 700 "$dir/runtime"
XDG_RUNTIME_DIR="$dir/runtime"
export XDG_RUNTIME_DIR

# The display server. TAMAKAZU_DISPLAY=x11 (the default): Xvfb. wayland: weston, headless with
# its pixman renderer, and no X server, so Qt programs run natively. xwayland: the same weston
# with Xwayland, as a Wayland desktop offers it; DISPLAY and WAYLAND_DISPLAY are both set.
# gnome and kde: the compositors of Debian's two desktops, headless, with Xwayland, at
# TAMAKAZU_SCALE; the session's variables are set as those desktops set them.
case "${TAMAKAZU_DISPLAY:-x11}" in
x11)
    Xvfb -displayfd 3 -screen 0 "${TAMAKAZU_SCREEN:-1280x1024x24}" -nolisten tcp -noreset \
        3>"$dir/display" 2>"$dir/xvfb.log" &
    xpid=$!
    wait_or_give_up 20 "$dir/xvfb.log" "Xvfb did not start" test -s "$dir/display"
    DISPLAY=":$(cat "$dir/display")"
    export DISPLAY
    ;;
wayland | xwayland)
    xwayland=
    [ "$TAMAKAZU_DISPLAY" = xwayland ] && xwayland=--xwayland
    size=${TAMAKAZU_SCREEN:-1280x1024x24}
    width=${size%%x*}
    height=${size#*x}
    height=${height%%x*}
    # Its socket in the session's own runtime folder, which the rest of the session uses too.
    weston --backend=headless-backend.so --use-pixman \
        --width="$width" --height="$height" --socket=wayland-tamakazu --idle-time=0 \
        $xwayland --log="$dir/weston.log" >/dev/null 2>&1 </dev/null &
    wpid=$!
    wait_or_give_up 20 "$dir/weston.log" "weston did not start" \
        test -S "$dir/runtime/wayland-tamakazu"
    WAYLAND_DISPLAY=wayland-tamakazu
    export WAYLAND_DISPLAY
    unset DISPLAY
    if [ -n "$xwayland" ]; then
        # Weston starts Xwayland on the first X client, on the display it names in its log.
        wait_or_give_up 20 "$dir/weston.log" "weston offers no Xwayland" \
            grep -q "xserver listening on display" "$dir/weston.log"
        DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$dir/weston.log" | tail -n 1)
        export DISPLAY
    fi
    ;;
gnome | kde)
    session_bus
    size=${TAMAKAZU_SCREEN:-1280x1024x24}
    width=${size%%x*}
    height=${size#*x}
    height=${height%%x*}
    scale=${TAMAKAZU_SCALE:-1}
    # The compositor keeps its settings in a home of its own, and finds a system bus of its
    # own: GNOME's asks it for the session's seat and locale, and must not reach the machine's.
    mkdir -p "$dir/desktop-home/config" "$dir/desktop-home/cache"
    cat >"$dir/system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$dir/system-bus.conf" --nofork --nopidfile \
        >"$dir/system-bus.log" 2>&1 </dev/null &
    systembuspid=$!
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system-bus"
    export DBUS_SYSTEM_BUS_ADDRESS
    wait_for 20 test -S "$dir/system-bus" || true
    TAMAKAZU_COMPOSITOR_LOG="$dir/compositor.log"
    export TAMAKAZU_COMPOSITOR_LOG
    if [ "$TAMAKAZU_DISPLAY" = gnome ]; then
        # Mutter, GNOME's compositor (gnome-shell is mutter with the shell's panels), on a
        # virtual monitor of the screen's pixels; Xwayland starts with it.
        HOME="$dir/desktop-home" XDG_CONFIG_HOME="$dir/desktop-home/config" \
            XDG_CACHE_HOME="$dir/desktop-home/cache" \
            mutter --headless --wayland --wayland-display=wayland-tamakazu \
            --virtual-monitor "$((width * scale))x$((height * scale))" \
            >"$TAMAKAZU_COMPOSITOR_LOG" 2>&1 </dev/null &
        wpid=$!
        wait_or_give_up 30 "$TAMAKAZU_COMPOSITOR_LOG" "mutter did not start" \
            grep -q "Using public X11 display" "$TAMAKAZU_COMPOSITOR_LOG"
        DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$TAMAKAZU_COMPOSITOR_LOG")
        XAUTHORITY=$(ls "$dir"/runtime/.mutter-Xwaylandauth.* | head -n 1)
        export DISPLAY XAUTHORITY
        if [ "$scale" != 1 ]; then
            # As GNOME's display settings do it, through the compositor's DisplayConfig.
            wait_for 20 gdbus introspect --session --dest org.gnome.Mutter.DisplayConfig \
                --object-path /org/gnome/Mutter/DisplayConfig || true
            state=$(gdbus call --session --dest org.gnome.Mutter.DisplayConfig \
                --object-path /org/gnome/Mutter/DisplayConfig \
                --method org.gnome.Mutter.DisplayConfig.GetCurrentState)
            serial=$(echo "$state" | sed -n 's/^(uint32 \([0-9]*\),.*/\1/p')
            # The first monitor's connector and its current (its only) mode.
            mode=$(echo "$state" | sed -n "s/^[^[]*\[(('\([^']*\)'[^)]*), \[('\([^']*\)'.*/\1 \2/p")
            gdbus call --session --dest org.gnome.Mutter.DisplayConfig \
                --object-path /org/gnome/Mutter/DisplayConfig \
                --method org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig "$serial" 1 \
                "[(0, 0, $scale.0, 0, true, [('${mode%% *}', '${mode#* }', {})])]" "{}" >/dev/null
        fi
        # GNOME's settings daemon tells X11 programs, and mutter's own frames round them, the
        # scale and the font settings (XSETTINGS and the X resources).
        HOME="$dir/desktop-home" XDG_CONFIG_HOME="$dir/desktop-home/config" \
            XDG_CACHE_HOME="$dir/desktop-home/cache" WAYLAND_DISPLAY=wayland-tamakazu \
            XDG_SESSION_TYPE=wayland GDK_BACKEND=x11 PULSE_SERVER=unix:/nonexistent \
            /usr/libexec/gsd-xsettings >"$dir/gsd-xsettings.log" 2>&1 </dev/null &
        gsdpid=$!
        wait_or_give_up 20 "$dir/gsd-xsettings.log" "GNOME's settings daemon did not start" \
            sh -c 'xprop -root RESOURCE_MANAGER | grep -q Xft.dpi'
        XDG_CURRENT_DESKTOP=GNOME
    else
        # A copy of kwin_wayland without its file capability (cap_sys_resource), which a
        # container may not grant; KWin's screenshots need no lock screen and no permission
        # prompt. Its scripts print what they find to its log. It starts the program given
        # once Xwayland is up; that one tells which display Xwayland has.
        cp /usr/bin/kwin_wayland "$dir/kwin_wayland"
        HOME="$dir/desktop-home" XDG_CONFIG_HOME="$dir/desktop-home/config" \
            XDG_CACHE_HOME="$dir/desktop-home/cache" KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
            QT_LOGGING_RULES="kwin_scripting.debug=true" QT_QPA_PLATFORM= \
            "$dir/kwin_wayland" --virtual --xwayland --no-lockscreen --no-global-shortcuts \
            --no-kactivities --width "$width" --height "$height" --scale "$scale" \
            --socket wayland-tamakazu "sh -c 'echo \$DISPLAY >$dir/x11-display'" \
            >"$TAMAKAZU_COMPOSITOR_LOG" 2>&1 </dev/null &
        wpid=$!
        wait_or_give_up 30 "$TAMAKAZU_COMPOSITOR_LOG" "kwin_wayland did not start" \
            test -s "$dir/x11-display"
        DISPLAY=$(cat "$dir/x11-display")
        export DISPLAY
        XDG_CURRENT_DESKTOP=KDE
    fi
    wait_or_give_up 20 "$TAMAKAZU_COMPOSITOR_LOG" "the desktop offers no Xwayland" \
        sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
    WAYLAND_DISPLAY=wayland-tamakazu
    XDG_SESSION_TYPE=wayland
    export WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
    ;;
*)
    echo "session.sh: TAMAKAZU_DISPLAY must be x11, wayland, xwayland, gnome or kde" >&2
    exit 2
    ;;
esac
[ -n "$buspid" ] || session_bus

# Nor the caller's PipeWire: its clients look for it where these say.
unset PIPEWIRE_RUNTIME_DIR PIPEWIRE_REMOTE
case "${TAMAKAZU_SOUND:-pulseaudio}" in
pulseaudio)
    mkdir -p "$dir/pulse-home" "$dir/pulse-runtime"
    chmod 700 "$dir/pulse-runtime"
    # A script of its own, so the server can be started again under a test (sound-server below).
    cat >"$dir/start-pulseaudio" <<EOF
#!/bin/sh
HOME="$dir/pulse-home" XDG_RUNTIME_DIR="$dir/pulse-runtime" \\
    exec pulseaudio -n --daemonize=no --system=false --use-pid-file=no --exit-idle-time=-1 \\
    --disallow-exit --log-target=stderr --log-level=error \\
    -L "module-null-sink sink_name=tamakazu_null rate=48000" \\
    -L "module-native-protocol-unix socket=$dir/pulse.socket auth-anonymous=1" \\
    -L module-suspend-on-idle \\
    2>>"$dir/pulse.log"
EOF
    chmod +x "$dir/start-pulseaudio"
    "$dir/start-pulseaudio" </dev/null >/dev/null &
    echo $! >"$dir/pulse.pid"
    PULSE_SERVER="unix:$dir/pulse.socket"
    export PULSE_SERVER
    server_pid="$dir/pulse.pid"
    wait_or_give_up 20 "$dir/pulse.log" "PulseAudio did not start" pactl info
    if [ -n "${TAMAKAZU_SINK_LATENCY:-}" ]; then
        pactl load-module module-tunnel-sink server="unix:$dir/pulse.socket" \
            sink=tamakazu_null sink_name=tamakazu_far rate=48000 latency_msec="$TAMAKAZU_SINK_LATENCY" >/dev/null
        pactl set-default-sink tamakazu_far
    fi
    if [ -n "${TAMAKAZU_IDLE_PIPEWIRE:-}" ]; then
        # No session manager: PipeWire's registry shows its drivers and no sink.
        mkdir -p "$dir/idle-pw-home" "$dir/idle-pw-runtime"
        chmod 700 "$dir/idle-pw-runtime"
        HOME="$dir/idle-pw-home" XDG_CONFIG_HOME="$dir/idle-pw-home/config" \
            XDG_STATE_HOME="$dir/idle-pw-home/state" XDG_RUNTIME_DIR="$dir/idle-pw-runtime" \
            pipewire >"$dir/idle-pipewire.log" 2>&1 </dev/null &
        pwpids="$pwpids $!"
        wait_or_give_up 20 "$dir/idle-pipewire.log" "the idle PipeWire did not start" \
            test -S "$dir/idle-pw-runtime/pipewire-0"
        PIPEWIRE_RUNTIME_DIR="$dir/idle-pw-runtime"
        export PIPEWIRE_RUNTIME_DIR
    fi
    ;;
pipewire)
    # The daemons find each other in their own runtime folder and keep their state in a home
    # of their own; without systemd they are simply started in order.
    mkdir -p "$dir/pw-home/config/pipewire/pipewire.conf.d" "$dir/pw-runtime"
    chmod 700 "$dir/pw-runtime"
    # Without real-time scheduling (no RealtimeKit here) short graph cycles drop out on a busy
    # machine; a desktop's PipeWire has it. Longer cycles stand in for it.
    # TAMAKAZU_QUANTUM sets a longer cycle, as power-saving set-ups run.
    # The tests' recordings ask for one cycle, so that they change no cycle.
    TAMAKAZU_QUANTUM=${TAMAKAZU_QUANTUM:-1024}
    export TAMAKAZU_QUANTUM
    # PipeWire caps every cycle at its most, 2048 frames unless told: a longer one raises it.
    most=$((TAMAKAZU_QUANTUM > 2048 ? TAMAKAZU_QUANTUM : 2048))
    echo "context.properties = { default.clock.min-quantum = $TAMAKAZU_QUANTUM default.clock.quantum = $TAMAKAZU_QUANTUM default.clock.max-quantum = $most }" \
        >"$dir/pw-home/config/pipewire/pipewire.conf.d/tamakazu.conf"
    for daemon in pipewire wireplumber pipewire-pulse; do
        HOME="$dir/pw-home" XDG_CONFIG_HOME="$dir/pw-home/config" \
            XDG_STATE_HOME="$dir/pw-home/state" XDG_RUNTIME_DIR="$dir/pw-runtime" \
            "$daemon" >"$dir/$daemon.log" 2>&1 </dev/null &
        pwpids="$pwpids $!"
        echo $! >"$dir/$daemon.pid"
        if [ "$daemon" = pipewire ]; then
            wait_for 20 test -S "$dir/pw-runtime/pipewire-0" || true
        fi
    done
    PULSE_SERVER="unix:$dir/pw-runtime/pulse/native"
    # PipeWire's own clients (the program's native stream, pw-cli) find the daemon there.
    PIPEWIRE_RUNTIME_DIR="$dir/pw-runtime"
    export PULSE_SERVER PIPEWIRE_RUNTIME_DIR
    if ! wait_for 20 pactl info; then
        echo "session.sh: PipeWire did not start" >&2
        cat "$dir"/pipewire*.log "$dir/wireplumber.log" >&2
        exit 1
    fi
    # The PulseAudio side may answer before PipeWire's modules are in ("Not supported").
    if ! wait_for 20 pactl load-module module-null-sink sink_name=tamakazu_null rate=48000; then
        echo "session.sh: PipeWire does not take the null sink" >&2
        exit 1
    fi
    # The default sink is kept in WirePlumber's metadata, which may not be there yet either
    # ("Not supported" again).
    if ! wait_for 20 sh -c 'pactl set-default-sink tamakazu_null &&
        pactl get-default-sink | grep -qx tamakazu_null'; then
        echo "session.sh: PipeWire has no null sink" >&2
        exit 1
    fi
    TAMAKAZU_GRAPH_CYCLE=$TAMAKAZU_QUANTUM
    if [ -n "${TAMAKAZU_BUSY_CLIENT:-}" ]; then
        pacat --latency-msec="$TAMAKAZU_BUSY_CLIENT" \
            --process-time-msec=$((TAMAKAZU_BUSY_CLIENT / 2)) --rate=48000 --channels=2 \
            --raw --client-name=busy /dev/zero >"$dir/busy.log" 2>&1 </dev/null &
        pwpids="$pwpids $!"
        # The cycle the graph runs at with it, as PipeWire's profiler reports it (its fourth
        # column, in microseconds), which sends its figures about once a second.
        mkdir -p "$dir/profiler"
        graph_cycle() {
            (cd "$dir/profiler" && rm -f profile.log &&
                timeout -s INT 1.5 pw-profiler -o profile.log >/dev/null 2>&1 || true
                awk -F '\t' 'END { if (NR) printf "%d\n", $4 * 48000 / 1e6 + 0.5 }' profile.log)
        }
        cycle_known() { TAMAKAZU_GRAPH_CYCLE=$(graph_cycle) && [ -n "$TAMAKAZU_GRAPH_CYCLE" ]; }
        if ! wait_for 20 sh -c 'pactl list short sinks | grep tamakazu_null | grep -q RUNNING' ||
            ! wait_for 3 cycle_known; then
            echo "session.sh: the busy client does not play" >&2
            cat "$dir/busy.log" >&2
            exit 1
        fi
    fi
    export TAMAKAZU_GRAPH_CYCLE
    # freeze stops the PulseAudio server, the one a PulseAudio client talks to and the one that
    # stalls on a desktop (its one main loop serves every client), while PipeWire itself, whose
    # graph stands in for the sound card, runs on; freeze-graph stops PipeWire itself. The null
    # sink lives in the PulseAudio server's module, so a restart would lose it. PipeWire's
    # suspend (pipewire-pulse sends the node one Suspend command and nothing to resume it) does
    # not hold while streams are linked: the sink reads RUNNING throughout, the streams play on,
    # and a monitor recording across it hears nothing after it. Paused, the null sink, which
    # drives its graph, runs no cycle until it is started again: every stream on it and its
    # monitor stand still, as on a suspended sink, and play on from there (a stream of 5 s ends
    # 1.69 s late after a pause of 1.7 s, its recording whole).
    server_pid="$dir/pipewire-pulse.pid"
    graph_pid="$dir/pipewire.pid"
    ;;
*)
    echo "session.sh: TAMAKAZU_SOUND is pulseaudio or pipewire" >&2
    exit 2
    ;;
esac
# The faults a test brings on the server. freeze SECONDS: the server stops (SIGSTOP) for that
# long. freeze-graph SECONDS (PipeWire): PipeWire itself stops for that long. suspend SECONDS:
# the null sink stops for that long. restart SECONDS (PulseAudio): the server is killed and
# started again that long after.
cat >"$dir/sound-server" <<EOF
#!/bin/sh
export PULSE_SERVER="$PULSE_SERVER"
pid=\$(cat "$server_pid")
case "\$1" in
freeze)
    kill -STOP "\$pid"
    sleep "\$2"
    kill -CONT "\$pid"
    ;;
freeze-graph)
    [ -n "$graph_pid" ] || { echo "sound-server: freeze-graph is PipeWire's" >&2; exit 2; }
    graph=\$(cat "$graph_pid")
    kill -STOP "\$graph"
    sleep "\$2"
    kill -CONT "\$graph"
    ;;
suspend)
    if [ -n "$graph_pid" ]; then
        pw-cli send-command tamakazu_null Pause {} >/dev/null
        sleep "\$2"
        pw-cli send-command tamakazu_null Start {} >/dev/null
    else
        pactl suspend-sink tamakazu_null 1
        sleep "\$2"
        pactl suspend-sink tamakazu_null 0
    fi
    ;;
restart)
    [ -x "$dir/start-pulseaudio" ] || { echo "sound-server: no restart on PipeWire" >&2; exit 2; }
    kill -KILL "\$pid"
    while [ -e "/proc/\$pid" ] && ! grep -q '^State:.*Z' "/proc/\$pid/status" 2>/dev/null; do
        sleep 0.01
    done
    sleep "\$2"
    "$dir/start-pulseaudio" </dev/null >/dev/null &
    echo \$! >"$server_pid"
    n=1000
    until pactl info >/dev/null 2>&1; do
        n=\$((n - 1))
        [ "\$n" -gt 0 ] || exit 1
        sleep 0.01
    done
    ;;
*)
    echo "sound-server: freeze, freeze-graph, suspend or restart" >&2
    exit 2
    ;;
esac
EOF
chmod +x "$dir/sound-server"
TAMAKAZU_SOUND_SERVER="$dir/sound-server"
export TAMAKAZU_SOUND_SERVER
if ! wait_for 20 sh -c 'pactl list short sinks | grep -q tamakazu_null'; then
    echo "session.sh: the null sink is missing" >&2
    exit 1
fi
TAMAKAZU_MONITOR=tamakazu_null.monitor
export TAMAKAZU_MONITOR

# Wine: a window manager (without one each window's close waits for about 2 s), a prefix made
# once for the session with Wine's own fonts in it, and one Wine server kept for the whole run.
# Wine's PulseAudio driver plays to the session's sound server (PULSE_SERVER).
if [ -n "${TAMAKAZU_WINE:-}" ]; then
    openbox --sm-disable >"$dir/openbox.log" 2>&1 </dev/null &
    wmpid=$!
    wait_or_give_up 20 "$dir/openbox.log" "openbox did not start" \
        sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
    WINEPREFIX="$dir/wine"
    export WINEPREFIX
    if ! "$TAMAKAZU_WINE" --prepare >"$dir/wine.log" 2>&1; then
        echo "session.sh: the Wine prefix could not be made" >&2
        cat "$dir/wine.log" >&2
        exit 1
    fi
fi

"$@"
