#!/bin/sh
# Runs a command with its output in a new folder: every argument that begins with "@" has the "@" replaced by a
# folder made empty under PARENT for this run. A bench that runs a command several times into the same folder would
# otherwise also measure the kernel freeing the files of the run before, which the new ones replace.
#
#   in_fresh_folder.sh PARENT CMD [ARG...]     e.g. in_fresh_folder.sh /dev/shm kavrel-summary -d @/out x.gb
set -eu
fresh=$(mktemp -d "$1/run.XXXXXX")
shift
n=$#
while [ "$n" -gt 0 ]; do
  arg=$1
  shift
  case $arg in
    @*) arg=$fresh${arg#@} ;;
  esac
  set -- "$@" "$arg"
  n=$((n - 1))
done
exec "$@"
