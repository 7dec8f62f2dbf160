#!/usr/bin/env python3
"""Builds the main window's Designer form from form.tsv.

    python3 server/forms/generate_form.py [--check]

Writes, next to this script and relative to the repository root:
  server/forms/SkirmixServer.ui                      the form for uic
  server/resources/translations/skirmixserver_zh.ts  captions and their
                                                     Chinese translations
                                                     (from captions_zh.tsv)
  tests/server/forms/FormOwnerStub.h                 a stand-in owner with one
                                                     slot per form slot name

The table is checked before anything is written (unique names, known parents
and classes, placements that fit the parent, the object and caption counts
of the window). With --check nothing is written and the script fails when a
generated file differs from what is in the tree.
"""

import collections
import os
import sys
import xml.sax.saxutils as su

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
TABLE = os.path.join(HERE, 'form.tsv')
UI_OUT = os.path.join(HERE, 'SkirmixServer.ui')
TS_DIR = os.path.join(ROOT, 'server', 'resources', 'translations')
TS_OUT = os.path.join(TS_DIR, 'skirmixserver_zh.ts')
ZH_TABLE = os.path.join(TS_DIR, 'captions_zh.tsv')
STUB_OUT = os.path.join(ROOT, 'tests', 'server', 'forms', 'FormOwnerStub.h')
QRC = '../resources/images.qrc'
CONTEXT = 'SkirmixServerClass'

LAYOUTS = {'QGridLayout', 'QVBoxLayout', 'QHBoxLayout'}
CONTAINERS = {'QWidget', 'QGroupBox'}
WIDGETS = {'QLabel', 'QPushButton', 'QGroupBox', 'QSpinBox', 'QCheckBox',
           'QProgressBar', 'QWidget', 'QLineEdit', 'QComboBox', 'QTabWidget',
           'QTableWidget', 'QTextEdit'}

# Property value kinds for the .ui file.
BOOL = {'enabled', 'wordWrap', 'flat', 'keyboardTracking', 'checkable',
        'checked', 'showGrid', 'tristate'}
NUMBER = {'margin', 'minimum', 'maximum', 'value', 'maxLength', 'maxCount',
          'currentIndex', 'spacing', 'horizontalSpacing', 'verticalSpacing'}
ENUM = {'textFormat', 'buttonSymbols', 'correctionMode', 'echoMode',
        'sizeAdjustPolicy', 'tabPosition', 'tabShape',
        'horizontalScrollBarPolicy', 'verticalScrollBarPolicy',
        'selectionMode', 'selectionBehavior', 'windowModality'}
SET = {'alignment', 'editTriggers'}
NOTR = {'styleSheet', 'format', 'inputMask'}
TR = {'windowTitle', 'title', 'text', 'toolTip', 'placeholderText',
      'shortcut'}
SIZE = {'minimumSize', 'maximumSize', 'iconSize'}
# Keys handled on their own.
SPECIAL = {'sizePolicy', 'font.family', 'font.pointSize', 'font.bold',
           'font.kerning', 'margins', 'size', 'sizeHint', 'icon', 'pixmap',
           'windowIcon', 'palette', 'tabTitle', 'items', 'columns', 'rows',
           'item', 'slot', 'raised'}
ATTR_PREFIX = 'attr.'

# What the window is made of: objects by class and captions by kind.
EXPECTED_CLASSES = {
    'QLabel': 236, 'QPushButton': 110, 'QGroupBox': 63, 'QGridLayout': 39,
    'QSpinBox': 37, 'QCheckBox': 27, 'QProgressBar': 12, 'QWidget': 8,
    'QSpacerItem': 9, 'QLineEdit': 6, 'QComboBox': 4, 'QVBoxLayout': 2,
    'QHBoxLayout': 1, 'QTabWidget': 1, 'QTableWidget': 1, 'QTextEdit': 1,
}
EXPECTED_OBJECTS = 557
EXPECTED_CAPTIONS = 548
EXPECTED_EMPTY = 55
EXPECTED_SLOTS = 92


class Obj:
    def __init__(self, lineno, name, cls, parent, place, props):
        self.lineno = lineno
        self.name = name
        self.cls = cls
        self.parent = parent
        self.place = place
        self.props = props          # list of (key, value), in table order
        self.children = []

    def get(self, key, default=None):
        for k, v in self.props:
            if k == key:
                return v
        return default

    def all(self, key):
        return [v for k, v in self.props if k == key]


def fail(msg):
    sys.stderr.write('form.tsv: %s\n' % msg)
    sys.exit(1)


def resolve_look(value, looks, depth=0):
    if not value.startswith('@'):
        return value
    if depth > 8:
        fail('looks nest too deep: %s' % value)
    out = []
    for ref in value.split(' '):
        if not ref.startswith('@') or ref[1:] not in looks:
            fail('unknown look %r' % ref)
        out.append(resolve_look(looks[ref[1:]], looks, depth + 1))
    return ''.join(out)


def read_table():
    looks = {}
    objs = []
    with open(TABLE, encoding='utf-8') as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            cols = line.split('\t')
            if cols[0].startswith('@'):
                if len(cols) != 2:
                    fail('line %d: a look has a name and one value' % lineno)
                looks[cols[0][1:]] = cols[1]
                continue
            if len(cols) < 4:
                fail('line %d: too few columns' % lineno)
            props = []
            for p in cols[4:]:
                if '=' not in p:
                    fail('line %d: property without "=": %r' % (lineno, p))
                k, v = p.split('=', 1)
                props.append((k, v))
            objs.append(Obj(lineno, cols[0], cols[1], cols[2], cols[3], props))
    for o in objs:
        o.props = [(k, resolve_look(v, looks) if k == 'styleSheet' else v)
                   for k, v in o.props]
    return objs


def check(objs):
    root = objs[0]
    if root.parent != '-' or root.cls != 'QWidget':
        fail('the first line must be the window')
    by_name = {}
    for o in objs:
        if o.name in by_name:
            fail('line %d: %s defined twice' % (o.lineno, o.name))
        by_name[o.name] = o
        if o.cls not in WIDGETS | LAYOUTS | {'QSpacerItem'}:
            fail('line %d: unknown class %s' % (o.lineno, o.cls))
        for k, _ in o.props:
            known = BOOL | NUMBER | ENUM | SET | NOTR | TR | SIZE | SPECIAL
            if k not in known and not k.startswith(ATTR_PREFIX):
                fail('line %d: unknown property %s' % (o.lineno, k))
    for o in objs[1:]:
        p = by_name.get(o.parent)
        if p is None:
            fail('line %d: parent %s of %s is not defined before it'
                 % (o.lineno, o.parent, o.name))
        if objs.index(p) > objs.index(o):
            fail('line %d: %s comes before its parent' % (o.lineno, o.name))
        p.children.append(o)
        kind = o.place.split(':')[0]
        if o.cls in LAYOUTS and o.place == '-':
            if p.cls not in CONTAINERS:
                fail('line %d: layout %s on a %s' % (o.lineno, o.name, p.cls))
            if any(c.cls in LAYOUTS and c.place == '-' for c in p.children[:-1]):
                fail('line %d: %s has two layouts' % (o.lineno, p.name))
        elif kind == 'cell':
            if p.cls != 'QGridLayout':
                fail('line %d: %s has a grid cell in a %s' % (o.lineno, o.name, p.cls))
        elif kind == 'box':
            if p.cls not in ('QVBoxLayout', 'QHBoxLayout'):
                fail('line %d: %s is a box item of a %s' % (o.lineno, o.name, p.cls))
        elif kind == 'geo':
            if p.cls not in CONTAINERS:
                fail('line %d: %s placed by geometry in a %s' % (o.lineno, o.name, p.cls))
        elif kind == 'tab':
            if p.cls != 'QTabWidget' or o.cls != 'QWidget':
                fail('line %d: page %s not a QWidget of a tab widget' % (o.lineno, o.name))
        else:
            fail('line %d: bad placement %r' % (o.lineno, o.place))
        if p.cls in CONTAINERS and kind in ('cell', 'box'):
            fail('line %d: %s sits in a cell of a widget' % (o.lineno, o.name))
        if kind == 'geo' and any(c.cls in LAYOUTS and c.place == '-' for c in p.children):
            fail('line %d: %s placed by geometry in a widget with a layout' % (o.lineno, o.name))
    objects = objs[1:]
    if len(objects) != EXPECTED_OBJECTS:
        fail('%d objects, the window has %d' % (len(objects), EXPECTED_OBJECTS))
    counts = collections.Counter(o.cls for o in objects)
    if dict(counts) != EXPECTED_CLASSES:
        fail('objects by class differ: %s' % sorted(
            (k, counts.get(k, 0), v) for k, v in EXPECTED_CLASSES.items()
            if counts.get(k, 0) != v))
    captions = list(all_captions(objs))
    empty = [c for c in captions if c[2] == '']
    if len(captions) != EXPECTED_CAPTIONS or len(empty) != EXPECTED_EMPTY:
        fail('%d captions (%d empty), expected %d (%d empty)'
             % (len(captions), len(empty), EXPECTED_CAPTIONS, EXPECTED_EMPTY))
    slots = [s for o in objs for s in o.all('slot')]
    if len(slots) != EXPECTED_SLOTS or len(set(slots)) != len(slots):
        fail('%d slots, expected %d distinct' % (len(slots), EXPECTED_SLOTS))
    return by_name


def all_captions(objs):
    """(object, kind, text) of every caption retranslateUi sets."""
    for o in objs:
        for k, v in o.props:
            if k in TR or k == 'tabTitle':
                yield (o.name, k, v)
            elif k in ('items', 'columns', 'rows'):
                for t in v.split('|'):
                    yield (o.name, k, t)
            elif k == 'item':
                yield (o.name, k, v.split(',', 3)[3])


# ---------------------------------------------------------------- .ui writer

def esc(s):
    return su.escape(s)


class Writer:
    def __init__(self):
        self.lines = []

    def w(self, depth, text):
        self.lines.append(' ' * depth + text)


def prop(wr, d, name, inner, stdset=True):
    extra = '' if stdset else ' stdset="0"'
    wr.w(d, '<property name="%s"%s>' % (name, extra))
    for line in inner:
        wr.w(d + 1, line)
    wr.w(d, '</property>')


def size_xml(v):
    w, h = v.split(',')
    return ['<size>', ' <width>%s</width>' % w, ' <height>%s</height>' % h, '</size>']


def string_xml(v, notr=False):
    attr = ' notr="true"' if notr else ''
    if v == '':
        return ['<string%s/>' % attr]
    return ['<string%s>%s</string>' % (attr, esc(v))]


def iconset_xml(path):
    return ['<iconset resource="%s">' % QRC,
            ' <normaloff>%s</normaloff>%s</iconset>' % (esc(path), esc(path))]


def palette_xml(v):
    groups = collections.OrderedDict((g, []) for g in ('Active', 'Inactive', 'Disabled'))
    for entry in v.split(';'):
        key, rgb = entry.split('=')
        group, role = key.split('.')
        groups[group].append((role, rgb.split(',')))
    out = ['<palette>']
    for group, roles in groups.items():
        out.append(' <%s>' % group.lower())
        for role, (r, g, b) in roles:
            out += ['  <colorrole role="%s">' % role,
                    '   <brush brushstyle="SolidPattern">',
                    '    <color alpha="255">',
                    '     <red>%s</red>' % r, '     <green>%s</green>' % g,
                    '     <blue>%s</blue>' % b,
                    '    </color>', '   </brush>', '  </colorrole>']
        out.append(' </%s>' % group.lower())
    out.append('</palette>')
    return out


def write_props(wr, d, o):
    font = {}
    for k, v in o.props:
        if k.startswith('font.'):
            font[k[5:]] = v
    done_font = False
    for k, v in o.props:
        if k in BOOL:
            prop(wr, d, k, ['<bool>%s</bool>' % v])
        elif k in NUMBER:
            prop(wr, d, k, ['<number>%s</number>' % v])
        elif k in ENUM:
            prop(wr, d, k, ['<enum>%s</enum>' % v])
        elif k in SET:
            prop(wr, d, k, ['<set>%s</set>' % v])
        elif k in NOTR:
            prop(wr, d, k, string_xml(v, notr=True))
        elif k in TR:
            prop(wr, d, k, string_xml(v))
        elif k in SIZE:
            prop(wr, d, k, size_xml(v))
        elif k == 'sizePolicy':
            h, vv = v.split(',')
            prop(wr, d, k, ['<sizepolicy hsizetype="%s" vsizetype="%s">' % (h, vv),
                            ' <horstretch>0</horstretch>', ' <verstretch>0</verstretch>',
                            '</sizepolicy>'])
        elif k.startswith('font.'):
            if done_font:
                continue
            done_font = True
            inner = ['<font>']
            if 'family' in font:
                inner.append(' <family>%s</family>' % esc(font['family']))
            if 'pointSize' in font:
                inner.append(' <pointsize>%s</pointsize>' % font['pointSize'])
            if 'bold' in font:
                inner.append(' <weight>%d</weight>' % (75 if font['bold'] == 'true' else 50))
                inner.append(' <bold>%s</bold>' % font['bold'])
            if 'kerning' in font:
                inner.append(' <kerning>%s</kerning>' % font['kerning'])
            inner.append('</font>')
            prop(wr, d, 'font', inner)
        elif k == 'size':
            w, h = v.split(',')
            prop(wr, d, 'geometry', ['<rect>', ' <x>0</x>', ' <y>0</y>',
                                     ' <width>%s</width>' % w, ' <height>%s</height>' % h,
                                     '</rect>'])
        elif k in ('icon', 'windowIcon'):
            prop(wr, d, k, iconset_xml(v))
        elif k == 'pixmap':
            prop(wr, d, k, ['<pixmap resource="%s">%s</pixmap>' % (QRC, esc(v))])
        elif k == 'palette':
            prop(wr, d, k, palette_xml(v))
    if o.place.startswith('geo:'):
        x, y, w, h = o.place[4:].split(',')
        prop(wr, d, 'geometry', ['<rect>', ' <x>%s</x>' % x, ' <y>%s</y>' % y,
                                 ' <width>%s</width>' % w, ' <height>%s</height>' % h,
                                 '</rect>'])


def write_layout_props(wr, d, o):
    spacing = o.get('spacing', '6' if o.cls == 'QGridLayout' else None)
    if spacing is not None:
        prop(wr, d, 'spacing', ['<number>%s</number>' % spacing])
    for k in ('horizontalSpacing', 'verticalSpacing'):
        if o.get(k) is not None:
            prop(wr, d, k, ['<number>%s</number>' % o.get(k)])
    margins = o.get('margins', '11,11,11,11' if o.cls == 'QGridLayout' else None)
    if margins is not None:
        for side, m in zip(('leftMargin', 'topMargin', 'rightMargin', 'bottomMargin'),
                           margins.split(',')):
            if m != 'd':
                prop(wr, d, side, ['<number>%s</number>' % m])


def write_item(wr, d, o):
    """An object inside a layout: <item> with a widget, layout or spacer."""
    if o.place.startswith('cell:'):
        nums = o.place[5:].split(',')
        r, c = nums[0], nums[1]
        rs, cs = (nums[2], nums[3]) if len(nums) == 4 else ('1', '1')
        span = ''
        if rs != '1':
            span += ' rowspan="%s"' % rs
        if cs != '1':
            span += ' colspan="%s"' % cs
        wr.w(d, '<item row="%s" column="%s"%s>' % (r, c, span))
    else:
        wr.w(d, '<item>')
    if o.cls == 'QSpacerItem':
        hp, vp = o.get('sizePolicy').split(',')
        horizontal = vp == 'Minimum' and hp != 'Minimum'
        wr.w(d + 1, '<spacer name="%s">' % o.name)
        prop(wr, d + 2, 'orientation',
             ['<enum>Qt::%s</enum>' % ('Horizontal' if horizontal else 'Vertical')])
        prop(wr, d + 2, 'sizeType',
             ['<enum>QSizePolicy::%s</enum>' % (hp if horizontal else vp)])
        prop(wr, d + 2, 'sizeHint', size_xml(o.get('sizeHint')), stdset=False)
        wr.w(d + 1, '</spacer>')
    elif o.cls in LAYOUTS:
        write_layout(wr, d + 1, o)
    else:
        write_widget(wr, d + 1, o)
    wr.w(d, '</item>')


def write_layout(wr, d, o):
    wr.w(d, '<layout class="%s" name="%s">' % (o.cls, o.name))
    write_layout_props(wr, d + 1, o)
    for c in o.children:
        write_item(wr, d + 1, c)
    wr.w(d, '</layout>')


def write_widget(wr, d, o):
    wr.w(d, '<widget class="%s" name="%s">' % (o.cls, o.name))
    write_props(wr, d + 1, o)
    if o.get('tabTitle') is not None:
        wr.w(d + 1, '<attribute name="title">')
        for line in string_xml(o.get('tabTitle')):
            wr.w(d + 2, line)
        wr.w(d + 1, '</attribute>')
    for k, v in o.props:
        if k.startswith(ATTR_PREFIX):
            kind = 'bool' if v in ('true', 'false') else 'number'
            wr.w(d + 1, '<attribute name="%s">' % k[len(ATTR_PREFIX):])
            wr.w(d + 2, '<%s>%s</%s>' % (kind, v, kind))
            wr.w(d + 1, '</attribute>')
    if o.get('items') is not None:
        for t in o.get('items').split('|'):
            wr.w(d + 1, '<item>')
            prop(wr, d + 2, 'text', string_xml(t))
            wr.w(d + 1, '</item>')
    if o.get('rows') is not None:
        for t in o.get('rows').split('|'):
            wr.w(d + 1, '<row>')
            prop(wr, d + 2, 'text', string_xml(t))
            wr.w(d + 1, '</row>')
    if o.get('columns') is not None:
        for t in o.get('columns').split('|'):
            wr.w(d + 1, '<column>')
            prop(wr, d + 2, 'text', string_xml(t))
            wr.w(d + 1, '</column>')
    for v in o.all('item'):
        r, c, state, text = v.split(',', 3)
        wr.w(d + 1, '<item row="%s" column="%s">' % (r, c))
        prop(wr, d + 2, 'text', string_xml(text))
        if state:
            prop(wr, d + 2, 'checkState', ['<enum>%s</enum>' % state])
        wr.w(d + 1, '</item>')
    for c in o.children:
        if c.cls in LAYOUTS and c.place == '-':
            write_layout(wr, d + 1, c)
        else:
            write_widget(wr, d + 1, c)
    # Children stack in creation order; a child marked raised=true is
    # raised above its siblings after all of them exist.
    raised = [c.name for c in o.children if c.get('raised') == 'true']
    if raised:
        for c in o.children:
            if c.name not in raised and c.place.startswith('geo:'):
                wr.w(d + 1, '<zorder>%s</zorder>' % c.name)
        for n in raised:
            wr.w(d + 1, '<zorder>%s</zorder>' % n)
    wr.w(d, '</widget>')


def make_ui(objs):
    wr = Writer()
    wr.w(0, '<?xml version="1.0" encoding="UTF-8"?>')
    wr.w(0, '<!-- Generated by server/forms/generate_form.py from form.tsv; edit the table, not this file. -->')
    wr.w(0, '<ui version="4.0">')
    wr.w(1, '<class>%s</class>' % CONTEXT)
    write_widget(wr, 1, objs[0])
    wr.w(1, '<resources>')
    wr.w(2, '<include location="%s"/>' % QRC)
    wr.w(1, '</resources>')
    wr.w(1, '<connections/>')
    wr.w(0, '</ui>')
    return '\n'.join(wr.lines) + '\n'


# ---------------------------------------------------------------- .ts writer

def read_translations():
    zh = collections.OrderedDict()
    with open(ZH_TABLE, encoding='utf-8') as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            cols = line.split('\t')
            if len(cols) != 2 or not cols[1]:
                fail('captions_zh.tsv line %d: source and translation expected' % lineno)
            if cols[0] in zh:
                fail('captions_zh.tsv line %d: %r twice' % (lineno, cols[0]))
            zh[cols[0]] = cols[1]
    return zh


# English captions that stay as they are in Chinese: key names of the two
# shortcuts, the fixed prefix of a masked field, table headers and names.
KEEP_ENGLISH = {'P', 'S', '0x', 'win_conditon', 'id', 'UWB', 'RFID'}


def needs_translation(text):
    """An English caption: Latin letters and no Chinese characters."""
    latin = any('a' <= ch.lower() <= 'z' for ch in text)
    cjk = any('\u4e00' <= ch <= '\u9fff' for ch in text)
    markup = text.startswith('<html>') or text.startswith('http')
    return latin and not cjk and not markup and text not in KEEP_ENGLISH


def make_ts(objs, zh):
    sources = []
    seen = set()
    for _, _, text in all_captions(objs):
        if text and text not in seen:
            seen.add(text)
            sources.append(text)
    missing = [s for s in sources if needs_translation(s) and s not in zh]
    if missing:
        fail('captions without a Chinese translation: %s' % missing)
    unused = [s for s in zh if s not in seen or s in KEEP_ENGLISH]
    if unused:
        fail('captions_zh.tsv has texts the form does not show: %s' % unused)
    out = ['<?xml version="1.0" encoding="utf-8"?>',
           '<!DOCTYPE TS>',
           '<!-- Generated by server/forms/generate_form.py from form.tsv and captions_zh.tsv. -->',
           '<TS version="2.1" language="zh_CN" sourcelanguage="en">',
           '<context>',
           '    <name>%s</name>' % CONTEXT]
    for s in sources:
        out.append('    <message>')
        out.append('        <source>%s</source>' % esc(s))
        if s in zh:
            out.append('        <translation>%s</translation>' % esc(zh[s]))
        else:
            out.append('        <translation type="unfinished"></translation>')
        out.append('    </message>')
    out += ['</context>', '</TS>']
    return '\n'.join(out) + '\n'


# ------------------------------------------------------------ stub owner

def make_stub(objs):
    slots = [s for o in objs for s in o.all('slot')]
    # Slots of the window that match no object of the form.
    unmatched = ['on_BTN_STOP_ALL_clicked()', 'on_BTN_PREPARE_START_clicked()',
                 'on_BTN_TEST_BASE_clicked()', 'on_shortcut_open_clicked()',
                 'on_shortcut_close_clicked()', 'on_AddBulletsMedia()',
                 'on_basecheck(int)']
    out = ['// Generated by server/forms/generate_form.py from the form table.',
           '// A stand-in for the main window: it carries every slot whose name',
           '// the form connects by object name, plus the window\'s on_ slots that',
           '// match no object, and records each call as "slot" or "slot:arg".',
           '#pragma once',
           '',
           '#include <QString>',
           '#include <QStringList>',
           '#include <QWidget>',
           '',
           'class FormOwnerStub : public QWidget',
           '{',
           '    Q_OBJECT',
           'public:',
           '    using QWidget::QWidget;',
           '    QStringList calls;',
           '',
           'public slots:']
    for s in slots + unmatched:
        name, arg = s[:-1].split('(')
        if arg == '':
            out.append('    void %s() { calls << QStringLiteral("%s"); }' % (name, name))
        elif arg == 'bool':
            out.append('    void %s(bool on) { calls << QStringLiteral("%s:") + (on ? QStringLiteral("true") : QStringLiteral("false")); }' % (name, name))
        elif arg == 'int':
            out.append('    void %s(int v) { calls << QStringLiteral("%s:") + QString::number(v); }' % (name, name))
        else:
            fail('slot argument %r not supported' % arg)
    out += ['};', '']
    return '\n'.join(out)


def main():
    check_only = '--check' in sys.argv[1:]
    objs = read_table()
    check(objs)
    zh = read_translations()
    outputs = [(UI_OUT, make_ui(objs)), (TS_OUT, make_ts(objs, zh)),
               (STUB_OUT, make_stub(objs))]
    stale = []
    for path, text in outputs:
        old = None
        if os.path.exists(path):
            with open(path, encoding='utf-8') as f:
                old = f.read()
        if old == text:
            continue
        if check_only:
            stale.append(os.path.relpath(path, ROOT))
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w', encoding='utf-8') as f:
                f.write(text)
            print('wrote', os.path.relpath(path, ROOT))
    if stale:
        fail('out of date, run generate_form.py: %s' % ', '.join(stale))


if __name__ == '__main__':
    main()
