#!/usr/bin/env bash
# The forgebench_settings module against three local hosts, each with its own
# Config.txt: one as the example, one in UTF-16, one with CR LF line endings
# and comments of its own. The first run changes all three, the second none;
# --check --diff shows the change and writes nothing; an invalid value fails
# only its host and leaves its file as it was.
#
# usage: module-test.sh FORGEBENCH SOURCE_DIR WORK_DIR
# Exits 77 (skipped) when ansible-playbook is missing (Debian: ansible-core).
set -uo pipefail
program=$1 src=$2 work=$3
command -v ansible-playbook >/dev/null || { echo "SKIP: ansible-playbook not found (Debian package ansible-core)"; exit 77; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"/{plain,wide,crlf,home,tmp}
example=$src/examples/Config.txt
cp "$example" "$work/plain/Config.txt"
python3 - "$example" "$work/wide/Config.txt" "$work/crlf/Config.txt" <<'PY'
import sys
text = open(sys.argv[1], 'rb').read().decode('utf-8').replace('\r\n', '\n')
open(sys.argv[2], 'wb').write(b'\xff\xfe' + text.encode('utf-16-le'))
crlf = '; kept by the fleet\n' + text.replace('[Rocket]\n', '[Rocket]\n; the arena rockets\n')
open(sys.argv[3], 'wb').write(crlf.replace('\n', '\r\n').encode('utf-8'))
PY

cat >"$work/inventory.ini" <<INI
[servers]
plain config=$work/plain/Config.txt
wide config=$work/wide/Config.txt
crlf config=$work/crlf/Config.txt

[servers:vars]
ansible_connection=local
ansible_python_interpreter=$(command -v python3)
INI
cat >"$work/play.yml" <<YML
- hosts: servers
  gather_facts: false
  tasks:
    - forgebench_settings:
        path: "{{ config }}"
        executable: "$program"
        settings: "{{ wanted | default({'Rocket.Damage': 120, 'Grapple.EnableHook': false, 'MOTD.Line2': 'Caf\u00e9 night'}) }}"
YML

export HOME=$work/home ANSIBLE_LOCAL_TEMP=$work/tmp ANSIBLE_REMOTE_TEMP=$work/tmp ANSIBLE_LIBRARY=$src/contrib/ansible/library \
       ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_HOST_KEY_CHECKING=0 ANSIBLE_STDOUT_CALLBACK=default
unset DISPLAY WAYLAND_DISPLAY
play() { ansible-playbook -i "$work/inventory.ini" "$work/play.yml" "$@" >"$work/play.log" 2>&1; echo $? >"$work/play.rc"; }
# The recap's count for a host: recap HOST changed
recap() { sed -n "s/^$1 *: .*$2=\([0-9]*\).*/\1/p" "$work/play.log" | tail -n 1; }
sums() { sha256sum "$work"/{plain,wide,crlf}/Config.txt; }
show() { cat "$work/play.log" >&2; }

original=$(sums)
play
for host in plain wide crlf; do
  [ "$(recap $host changed)" = 1 ] || { show; fail "first run: $host not changed"; }
done
# Only the set lines changed, in each file's own encoding and line endings.
python3 - "$work" <<'PY' || fail "the files hold other changes than the set lines"
import sys
work = sys.argv[1]
def lines(path, codec):
    data = open(path, 'rb').read()
    return data[2:].decode(codec) if codec == 'utf-16-le' else data.decode(codec)
# An all-ASCII file is 8-bit text (Windows-1252), as the server reads it.
for host, codec in (('plain', 'cp1252'), ('wide', 'utf-16-le'), ('crlf', 'cp1252')):
    text = lines('%s/%s/Config.txt' % (work, host), codec)
    ending = '\r\n' if host == 'crlf' or '\r\n' in text else '\n'
    for line in ('Damage=120', 'EnableHook=0', 'Line2=Caf\u00e9 night'):
        assert ('\n' + line + ending) in text, (host, line)
    if host == 'crlf':
        assert '; kept by the fleet\r\n' in text and '; the arena rockets\r\n' in text
        assert text.count('\n') == text.count('\r\n')
PY
changed=$(sums)

play
for host in plain wide crlf; do
  [ "$(recap $host changed)" = 0 ] || { show; fail "second run: $host changed"; }
done
[ "$(sums)" = "$changed" ] || fail "the second run wrote a file"

play --check --diff -e '{"wanted": {"Rocket.Damage": 90}}'
for host in plain wide crlf; do
  [ "$(recap $host changed)" = 1 ] || { show; fail "check run: $host not reported as changed"; }
done
grep -q '^-Damage=120' "$work/play.log" && grep -q '^+Damage=90' "$work/play.log" || { show; fail "check run: no diff shown"; }
[ "$(sums)" = "$changed" ] || fail "--check wrote a file"

# An invalid value on one host only.
cat >>"$work/inventory.ini" <<INI

[bad]
wide
[bad:vars]
wanted={"Rocket.Damage": "9x", "MOTD.Line2": "never"}
INI
play -e '{}' 
[ "$(recap wide failed)" = 1 ] || { show; fail "the invalid value did not fail its host"; }
grep -q 'is not a number' "$work/play.log" || { show; fail "the failure lacks the checker's message"; }
for host in plain crlf; do
  [ "$(recap $host failed)" = 0 ] || { show; fail "$host failed with the other host's bad value"; }
done
[ "$(sums)" = "$changed" ] || fail "a file changed in the run with the invalid value"

[ "$original" != "$changed" ] || fail "nothing was ever written"
if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed; see $work" >&2
  exit 1
fi
echo "ansible module checks passed"
