#!/bin/sh
# Usage (in a network namespace of its own, made by `unshare -n`):
#    lanNamespaces.sh VELMIRA FOLDER PORT
# A bridge (10.77.0.1/24, inside this namespace only) joins two more
# namespaces, each running a game server (FOLDER/server.cs) bound to every
# address at PORT. The client (FOLDER/client.cs) runs here and finds both
# with a LAN query: its broadcast never leaves these namespaces. Prints the
# client's output, then each server's.
set -e
velmira=$1
folder=$2
port=$3
cd "$folder"
ip link set lo up
ip link add lanbr type bridge
ip addr add 10.77.0.1/24 dev lanbr
ip link set lanbr up
pids=""
for n in 2 3; do
   rm -f go$n
   mkfifo go$n
   # The server waits for its network before it starts.
   unshare -n sh -c 'read x < "$0"; exec "$@"' go$n "$velmira" server.cs $n "$port" > server$n.out 2>&1 &
   pid=$!
   pids="$pids $pid"
   tries=0
   while [ "$(readlink /proc/$pid/ns/net)" = "$(readlink /proc/$$/ns/net)" ]; do
      tries=$((tries + 1))
      [ $tries -gt 400 ] && { echo "no namespace for server $n"; exit 1; }
      sleep 0.05
   done
   ip link add lanv$n type veth peer name eth0 netns $pid
   ip link set lanv$n master lanbr up
   nsenter -t $pid -n ip addr add 10.77.0.$n/24 dev eth0
   nsenter -t $pid -n ip link set eth0 up
   nsenter -t $pid -n ip link set lo up
   echo go > go$n
done
for n in 2 3; do
   tries=0
   until grep -q "UDP initialized on port $port" server$n.out 2>/dev/null; do
      tries=$((tries + 1))
      [ $tries -gt 400 ] && { echo "server $n did not start"; cat server$n.out; break; }
      sleep 0.05
   done
done
"$velmira" client.cs "$port" > client.out 2>&1 || true
kill $pids 2>/dev/null || true
wait 2>/dev/null || true
cat client.out
for n in 2 3; do
   echo "---- server $n"
   cat server$n.out
done
