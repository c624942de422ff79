#!/usr/bin/env bash
# orxiocpl over a settings store of its own: the port and the grants
# round-trip, the control panel's rules (no grant with an empty part,
# "SecurityDefault" never listed, remove with both parts empty deletes
# "*/*"), bad ports and path lists refused with exit 2, and a store that
# is missing, unwritable or nonsense.
#
#   orxiocpl_test.sh ORXIOCPL
#
# The last line says how many checks passed and failed.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

orxiocpl=$(cd "$(dirname "$1")" && echo "$PWD/$(basename "$1")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export ORX_REGISTRY_FILE=$work/settings.reg


# run STATUS ARGS...: output in out.txt and err.txt, exit status checked.
run() {
  local want=$1
  shift
  "$orxiocpl" "$@" </dev/null >out.txt 2>err.txt
  local got=$?
  if [ "$got" -eq "$want" ]; then pass; else fail "orxiocpl $* exited $got, not $want"; fi
}
# holds TEXT: out.txt holds the line.
holds() { if grep -qxF -- "$1" out.txt; then pass; else fail "no line \"$1\" in: $(cat out.txt)"; fi; }
says() { if grep -qF -- "$1" err.txt; then pass; else fail "no \"$1\" in: $(cat err.txt)"; fi; }

# The port: default, set, refused, cleared.
run 0 port
holds "20222 (default)"
run 0 port 7000
run 0 port
holds "7000"
for bad in 0 65536 70000 12ab -5 ""; do
  run 2 port "$bad"
done
run 0 port --default
run 0 port
holds "20222 (default)"

# Grants: add, list, update, remove.
run 0 grants add jo ACME --read-only --dictionaries 'c:\dd\orvalle.ddf;d:\data'
run 0 grants add '*' '*'
run 1 grants add jo ACME                       # exists: update changes it
run 1 grants update nobody ACME                # missing: add makes it
run 1 grants add bob ''                        # an empty part adds nothing
says "nothing was changed"
run 2 grants add bob ACME --ini 'a[b'          # a bracket would end the part
run 2 grants add bob ACME --dictionaries 'x]'
run 0 grants list --format json
holds ' {"user": "jo", "company": "ACME", "access": "A", "mode": "R", "dictionaries": "c:\\dd\\orvalle.ddf;d:\\data", "ini": "*"},'
holds ' {"user": "*", "company": "*", "access": "A", "mode": "RW", "dictionaries": "*", "ini": "*"}'
if grep -q SecurityDefault out.txt; then fail "SecurityDefault listed"; else pass; fi
run 0 grants update jo ACME --denied --ini 'sales.ini'
run 0 grants list
if grep -qE '^D +RW +jo +ACME +\* +sales\.ini$' out.txt; then pass; else fail "updated grant: $(cat out.txt)"; fi
if grep -qF '"jo/ACME"="[D][RW][*][sales.ini]"' settings.reg; then pass; else fail "stored grant: $(cat settings.reg)"; fi

# Remove asks first; both parts empty stand for "*/*".
echo n | "$orxiocpl" grants remove '' '' >out.txt 2>err.txt
if [ $? -eq 1 ] && grep -qF 'You are about to delete permission for UserID <*> and Company Code <*>. Are you sure?' out.txt; then
  pass
else fail "remove without confirmation: $(cat out.txt err.txt)"; fi
echo y | "$orxiocpl" grants remove '' '' >out.txt 2>err.txt && pass || fail "remove */* confirmed"
run 1 grants remove '' '' --yes                # gone already
run 0 grants list --format json
if grep -q '"user": "\*"' out.txt; then fail "*/* still listed"; else pass; fi

# The server's other settings stay as they were.
run 0 about
holds "Orvalle IO Server Applet v.4.00.2000"

# Stores that cannot serve: a folder that does not exist, nonsense text.
ORX_REGISTRY_FILE=$work/missing/settings.reg run 1 port 7000
says "$work/missing/settings.reg"
printf 'not a settings file\n\0\0[[[\n' >nonsense.reg
ORX_REGISTRY_FILE=$work/nonsense.reg run 0 port
holds "20222 (default)"
ORX_REGISTRY_FILE=$work/nonsense.reg run 0 grants list

# The service in a root of its own (no systemctl is run below one): not
# installed, installed once with the server beside orxiocpl, removed once.
export ORX_SERVICE_ROOT=$work/root
unit=$work/root/etc/systemd/system/orxiosvr.service
run 1 service status
says "Can not query service"
run 0 service install
if grep -qxF "ExecStart=\"$(dirname "$orxiocpl")/orxiosvr\" -console" "$unit"; then pass; else fail "unit: $(cat "$unit")"; fi
run 1 service install
run 0 service status
holds "orxiosvr server is stopped"
run 0 service uninstall
if [ -e "$unit" ]; then fail "unit left behind"; else pass; fi
run 1 service uninstall
run 2 service restart
unset ORX_SERVICE_ROOT

run 2
run 0 --help
run 2 grants frobnicate

finish
