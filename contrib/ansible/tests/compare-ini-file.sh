#!/usr/bin/env bash
# Sets the same three values with community.general.ini_file (Debian package
# ansible) and with forgebench_settings on copies of the same three files (as
# the example, UTF-16, CR LF with comments) and prints, for each, the lines
# that changed beyond the three set lines and whether the file still decodes
# as before.
#
# usage: compare-ini-file.sh FORGEBENCH SOURCE_DIR WORK_DIR
set -euo pipefail
program=$1 src=$2 work=$3
rm -rf "$work"; mkdir -p "$work"/{home,tmp}
for tool in ini_file forgebench; do
  mkdir -p "$work/$tool"/{plain,wide,crlf}
  python3 - "$src/examples/Config.txt" "$work/$tool" <<'PY'
import sys
text = open(sys.argv[1], 'rb').read().decode('utf-8').replace('\r\n', '\n')
out = sys.argv[2]
open(out + '/plain/Config.txt', 'wb').write(text.encode('utf-8'))
open(out + '/wide/Config.txt', 'wb').write(b'\xff\xfe' + text.encode('utf-16-le'))
crlf = '; kept by the fleet\n' + text.replace('[Rocket]\n', '[Rocket]\n; the arena rockets\n')
open(out + '/crlf/Config.txt', 'wb').write(crlf.replace('\n', '\r\n').encode('utf-8'))
PY
done
cp -r "$work/ini_file" "$work/original"
cat >"$work/play.yml" <<YML
- hosts: localhost
  gather_facts: false
  tasks:
    - community.general.ini_file:
        path: "$work/ini_file/{{ item.0 }}/Config.txt"
        section: "{{ item.1.s }}"
        option: "{{ item.1.k }}"
        value: "{{ item.1.v }}"
        no_extra_spaces: true
      loop: "{{ ['plain', 'wide', 'crlf'] | product([{'s': 'Rocket', 'k': 'Damage', 'v': '120'}, {'s': 'Grapple', 'k': 'EnableHook', 'v': '0'}, {'s': 'MOTD', 'k': 'Line2', 'v': 'Caf\u00e9 night'}]) | list }}"
      ignore_errors: true
    - forgebench_settings:
        path: "$work/forgebench/{{ item }}/Config.txt"
        executable: "$program"
        settings: {Rocket.Damage: 120, Grapple.EnableHook: 0, MOTD.Line2: "Caf\u00e9 night"}
      loop: [plain, wide, crlf]
YML
HOME=$work/home ANSIBLE_LOCAL_TEMP=$work/tmp ANSIBLE_LIBRARY=$src/contrib/ansible/library ANSIBLE_NOCOLOR=1 \
  ansible-playbook -i localhost, -c local "$work/play.yml" >"$work/play.log" 2>&1 || true
python3 - "$work" <<'PY'
import difflib, sys
work = sys.argv[1]
def decode(data):
    if data.startswith(b'\xff\xfe'):
        return data[2:].decode('utf-16-le', 'replace')
    return data.decode('utf-8', 'replace')
for host in ('plain', 'wide', 'crlf'):
    before = open('%s/original/%s/Config.txt' % (work, host), 'rb').read()
    for tool in ('ini_file', 'forgebench'):
        after = open('%s/%s/%s/Config.txt' % (work, tool, host), 'rb').read()
        a, b = decode(before).splitlines(True), decode(after).splitlines(True)
        changed = [l for l in difflib.ndiff(a, b) if l[:1] in '+-']
        set_lines = [l for l in changed if l[2:].rstrip('\r\n') in ('Damage=120', 'EnableHook=0', 'Line2=Caf\u00e9 night', 'Damage=100', 'EnableHook=1', 'Line2=')]
        same_start = after[:2] == before[:2]
        print('%-5s %-10s bytes %6d -> %6d, lines changed beyond the set ones: %3d, byte-order mark kept: %s'
              % (host, tool, len(before), len(after), len(changed) - len(set_lines), same_start))
PY
