#!/usr/bin/python
# -*- coding: utf-8 -*-
# Sets values in a Ravelin Config.txt through the forgebench command line,
# which checks each value as the window would and keeps every other byte of
# the file (its encoding, line endings and comments included).

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: forgebench_settings
short_description: Set values in a Ravelin game server's Config.txt
description:
  - Calls the C(forgebench) command line to set values in Config.txt. Every
    value is checked first; an invalid one fails the host and leaves its file
    untouched. A file that already holds the values is not written.
  - Supports check mode and diff mode.
options:
  path:
    description: The Config.txt to change.
    type: path
    required: true
  settings:
    description: A mapping of Section.Key to value, as C(forgebench set) takes them.
    type: dict
    required: true
  executable:
    description: The forgebench program.
    type: str
    default: forgebench
'''

EXAMPLES = r'''
- name: Rocket arena settings
  forgebench_settings:
    path: /srv/ravelin/Config.txt
    settings:
      Rocket.Damage: 120
      Grapple.EnableHook: yes
'''

RETURN = r'''
settings:
  description: Each setting given and whether its value changed.
  type: list
  returned: success
'''

import json

from ansible.module_utils.basic import AnsibleModule


def as_text(value):
    """A value as the command line takes it: booleans as 1 and 0."""
    if isinstance(value, bool):
        return '1' if value else '0'
    return '%s' % (value,)


def readable(data):
    """A file's bytes as text for a diff: UTF-16 decoded, others as UTF-8."""
    for bom, codec in ((b'\xff\xfe', 'utf-16-le'), (b'\xfe\xff', 'utf-16-be')):
        if data.startswith(bom):
            return data[len(bom):].decode(codec, 'replace')
    return data.decode('utf-8', 'replace')


def fail_with(module, what, rc, err, **extra):
    lines = [line[len('forgebench: '):] if line.startswith('forgebench: ') else line
             for line in err.decode('utf-8', 'replace').splitlines() if line.strip()]
    module.fail_json(msg='; '.join(lines) or '%s exited with %d' % (what, rc), rc=rc, **extra)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type='path', required=True),
            settings=dict(type='dict', required=True),
            executable=dict(type='str', default='forgebench'),
        ),
        supports_check_mode=True,
    )
    path = module.params['path']
    executable = module.get_bin_path(module.params['executable'], required=True)
    assignments = ['%s=%s' % (name, as_text(value)) for name, value in module.params['settings'].items()]
    if not assignments:
        module.exit_json(changed=False, settings=[])

    try:
        with open(path, 'rb') as f:
            before = f.read()
    except (IOError, OSError) as error:
        module.fail_json(msg='cannot read %s: %s' % (path, error))

    # What the file would become: the command as a filter, writing nothing.
    rc, after, err = module.run_command([executable, 'set', '--file', '-', '--'] + assignments,
                                        data=before, binary_data=True, encoding=None)
    if rc != 0:
        fail_with(module, 'forgebench set', rc, err)
    changed = after != before
    result = dict(changed=changed, path=path)
    if module._diff:
        result['diff'] = dict(before=readable(before), after=readable(after),
                              before_header=path, after_header=path)
    if not changed or module.check_mode:
        result['settings'] = [dict(setting=a.split('=', 1)[0], changed=changed) for a in assignments]
        module.exit_json(**result)

    # The write itself: one save of the file, in the command's transaction.
    rc, out, err = module.run_command([executable, 'set', '--json', '--file', path, '--'] + assignments)
    if rc != 0:
        fail_with(module, 'forgebench set', rc, err)
    report = json.loads(out)
    result['changed'] = bool(report.get('changed'))
    result['settings'] = report.get('settings', [])
    module.exit_json(**result)


if __name__ == '__main__':
    main()
