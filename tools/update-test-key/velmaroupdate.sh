#!/bin/sh
# Stand-in updater that velmaro-demo-server hands out: it installs nothing. It only notes in
# the folder it was started in that it ran, so a manual try can see the update reached it.
date '+%Y-%m-%d %H:%M:%S Test-Updater gestartet, nichts installiert' >> velmaroupdate.log
exit 0
