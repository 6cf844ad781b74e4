#!/usr/bin/env bash
# A private D-Bus session bus that activates nothing, for a program run where the session has no bus of its own:
# listens on FOLDER/bus until it is ended. Usage: session-bus.sh FOLDER
set -euo pipefail
folder=${1:?usage: session-bus.sh FOLDER}
cat >"$folder/dbus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$folder/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
exec dbus-daemon --config-file="$folder/dbus.conf" --nofork
