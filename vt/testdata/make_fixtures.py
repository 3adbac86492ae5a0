#!/usr/bin/env python3
"""Writes the byte streams that the tmux comparison feeds to both terminals: output shaped like a
full-screen editor, a pager, a process monitor, a commit graph, long wrapped lines, wide characters
and a session with resizes. Deterministic; run from this folder to regenerate."""
import random

random.seed(2026)
ESC = '\x1b'
CSI = ESC + '['


def save(name, text):
    with open(name, 'wb') as f:
        f.write(text.encode('utf-8'))


def words(n):
    pool = ['int', 'return', 'value', 'the', 'buffer', 'if', 'else', 'for', 'x', 'count', '{', '}', '();', '->',
            'static', 'const', 'char', '*p', '=', '+', '0', '42', 'while']
    return ' '.join(random.choice(pool) for _ in range(n))


def editor():
    out = [CSI + '?1049h', CSI + '?1h', ESC + '=', CSI + 'H', CSI + '2J', CSI + '1;23r']
    for row in range(1, 23):
        out.append(CSI + f'{row};1H')
        out.append(CSI + '38;5;130m' + f'{row:3} ' + CSI + 'm')
        text = words(random.randint(0, 9))
        out.append(CSI + '1;34m' + text[:6] + CSI + '0;33m' + text[6:] + CSI + 'm')
        out.append(CSI + 'K')
    out.append(CSI + '24;1H' + CSI + '7m' + ' main.c [+]' + ' ' * 50 + '12,5  Top' + CSI + '27m')
    # scroll the text region by three lines, as an editor does for Ctrl-E
    out.append(CSI + '23;1H')
    for i in range(3):
        out.append('\n' + CSI + '38;5;130m' + f'{23 + i:3} ' + CSI + 'm' + words(5) + CSI + 'K')
    # insert and delete lines inside the region
    out.append(CSI + '5;1H' + CSI + '2L' + 'inserted one\r\ninserted two')
    out.append(CSI + '10;1H' + CSI + '1M')
    out.append(CSI + '12;10H' + CSI + '3P' + CSI + '2@' + 'XY' + CSI + '4X')
    out.append(CSI + 'r' + CSI + '5;12H')
    return ''.join(out)


def pager():
    out = [CSI + '?1049h', CSI + 'H', CSI + '2J']
    for i in range(23):
        out.append(f'line {i:4} of the manual page: ' + words(4)[:40] + '\r\n')
    out.append(CSI + '7m:' + CSI + '27m')
    # scroll forward by one (LF at bottom of the region) and back (reverse index at the top)
    out.append(CSI + '24;1H' + CSI + 'K' + CSI + '23;1H\n' + f'line {23:4} appended' + CSI + '24;1H' + CSI + '7m:' + CSI + '27m')
    out.append(CSI + 'H' + ESC + 'M' + 'line    0 came back')
    out.append(CSI + '24;1H' + CSI + 'K' + CSI + '1m(END)' + CSI + 'm')
    return ''.join(out)


def monitor():
    out = [CSI + '?1049h', CSI + '?25l', CSI + 'H', CSI + '2J']
    for cpu in range(4):
        used = random.randint(5, 60)
        out.append(CSI + f'{cpu + 1};3H' + CSI + '36m' + f'{cpu}' + CSI + 'm[' + CSI + '32m' + '|' * (used // 3) +
                   CSI + '31m' + '|' * (used // 9) + CSI + 'm' + CSI + f'{cpu + 1};40H' + f'{used:5.1f}%]')
    out.append(CSI + '6;1H' + CSI + '30;42m' + '  PID USER      PRI  NI  VIRT   RES S CPU% MEM%   TIME+  Command' + CSI + 'K' + CSI + 'm')
    for i in range(16):
        pid = random.randint(1, 40000)
        fg = '38;5;%d' % random.randint(16, 231)
        out.append(CSI + f'{7 + i};1H' + f'{pid:5} root       20   0 ' + CSI + fg + 'm' +
                   f'{random.randint(1000, 99999):5}' + CSI + 'm' + f' {random.randint(1, 999):5} S ' +
                   CSI + '1m' + f'{random.random() * 9:4.1f}' + CSI + '22m' + '  0.3  0:00.12 ' +
                   CSI + '38;2;200;100;50m' + '/usr/bin/worker --flag' + CSI + '39m' + CSI + 'K')
    out.append(CSI + '24;1H' + CSI + '30;46mF1' + CSI + '39;49mHelp  ' + CSI + '30;46mF10' + CSI + '39;49mQuit' + CSI + 'K')
    # redraw one row in place
    out.append(CSI + '8;1H' + CSI + '2K' + CSI + '7m  999 korvane    20   0  1234   567 R  9.9  0.1  0:01.00 top' + CSI + '0m')
    return ''.join(out)


def graph():
    out = []
    lanes = ['*', '|', '|\\', '| *', '|/', '* |']
    for i in range(40):
        sha = ''.join(random.choice('0123456789abcdef') for _ in range(7))
        lane = random.choice(lanes)
        msg = words(random.randint(3, 18))
        out.append(CSI + '31m' + lane + CSI + 'm ' + CSI + '33m' + sha + CSI + 'm' +
                   (CSI + '1;36m (HEAD -> main)' + CSI + 'm' if i == 0 else '') + ' ' + msg + '\r\n')
    return ''.join(out)


def wrapped():
    out = []
    for i in range(12):
        n = random.randint(30, 200)
        out.append(''.join(random.choice('abcdefghijklmnopqrstuvwxyz   ,.') for _ in range(n)) + '\r\n')
    out.append('x' * 40 + 'exact width then more\r\n')
    out.append('no newline at the end: ' + 'y' * 30)
    return ''.join(out)


def wide():
    cjk = [chr(c) for c in range(0x4e00, 0x4e40)] + [chr(c) for c in range(0x3041, 0x3060)]
    emoji = ['\U0001F600', '\U0001F680', '\U0001F44D', '\u2705']
    out = []
    for i in range(9):
        parts = []
        for _ in range(random.randint(5, 30)):
            r = random.random()
            parts.append(random.choice(cjk) if r < 0.5 else random.choice(emoji) if r < 0.6 else random.choice('abc '))
        out.append(''.join(parts) + '\r\n')
    out.append('a' * 39 + '\u4e2d' + 'edge\r\n')  # a wide character that does not fit wraps early
    out.append('e\u0301 n\u0303 combining')
    out.append(CSI + '3;5H' + 'X' + CSI + '4;6H' + 'YY')  # over wide halves
    return ''.join(out)


def controls():
    """Cursor motion, margins, editing and erasing with a coloured background, tabs, charsets."""
    out = [CSI + 'H' + CSI + '2J']
    out.append(CSI + '4;1H' + CSI + '44m' + 'blue erase' + CSI + '1K' + CSI + '5;1H' + 'x' * 20 + CSI + '5;5H' + CSI + '3X')
    out.append(CSI + '6;1H' + 'abcdefghij' + CSI + '6;3H' + CSI + '2P' + CSI + '6;5H' + CSI + '3@' + CSI + 'm')
    out.append(CSI + '8;1H' + 'rep' + CSI + '5b' + CSI + '8;20H' + ESC + '7' + CSI + '10;10H' + 'moved' + ESC + '8' + 'back')
    out.append(CSI + '12;18r' + CSI + '?6h' + CSI + '1;1H' + 'region top' + CSI + '20;1H' + 'clamped' + CSI + '?6l')
    out.append(CSI + '14;1H' + 'to scroll' + CSI + '2S' + CSI + '15;1H' + 'and back' + CSI + 'T' + CSI + '12;1H' + ESC + 'M' + 'ri')
    out.append(CSI + '18;1H' + ESC + 'D' + 'ind' + ESC + 'E' + 'nel' + CSI + 'r')
    out.append(CSI + '21;70H' + 'wraps around the edge' + CSI + '23;75H' + CSI + '?7l' + 'no wrap here' + CSI + '?7h')
    out.append(CSI + '22;1H' + CSI + '4h' + 'ins' + CSI + '4l' + CSI + '22;40H' + '*' + CSI + 'Z' + '^')
    out.append(CSI + '24;1H' + CSI + '1;3;4;9m' + 'styled' + CSI + '22;23;24;29m' + ' plain' + CSI + '7m' + ' inv' + CSI + '27m')
    out.append(CSI + '3;10H' + CSI + '41m' + CSI + 'K' + CSI + '0m')
    out.append(CSI + '1;1H' + 'tabs:\tone\ttwo' + CSI + '3g' + CSI + '1;30H' + ESC + 'H' + '\r\n\tthree')
    return ''.join(out)


def screens():
    """Column mode clearing the screen, the alternate screens and whose cursor survives them, C1 controls
    arriving as UTF-8 characters."""
    out = [CSI + 'H' + CSI + '2J' + ''.join(f'text before column mode {i}\r\n' for i in range(30))]
    out.append(CSI + '5;10H' + CSI + '?3h' + 'home after set' + CSI + '3;5H' + CSI + '?3l' + 'home after reset')
    out.append(CSI + '3;1H' + 'main' + CSI + '?1047h' + 'alt' + CSI + '?1047l' + 'X')
    out.append(CSI + '4;1H' + 'keep' + CSI + '?47h' + CSI + '6;9H' + 'gone' + CSI + '?47l' + 'Y')
    out.append(CSI + '8;1H' + 'saved' + CSI + '?1049h' + CSI + '10;10H' + 'alt' + CSI + '?1049l' + 'Z')
    out.append(CSI + '12;1H' + CSI + '32m' + CSI + '?1047h' + CSI + '33m' + 'x' + CSI + '?1047l' + 'colour kept' + CSI + 'm')
    out.append(CSI + '14;1H' + 'a\u009bb\u0085c\u0080d\u009f' + CSI + '15;1H' + '\u0090\u009d\u009c' + 'e')
    return ''.join(out)


def resizes():
    part1 = ''.join(f'{i:03} ' + 'word ' * random.randint(2, 25) + '\r\n' for i in range(30)) + '$ prompt'
    part2 = ' typed after the first resize ' + 'z' * 50 + '\r\nnext line\r\n$ '
    part3 = 'after the second resize\r\n' + ''.join(f'{i} tail\r\n' for i in range(5)) + '$ '
    return part1, part2, part3


save('editor.vt', editor())
save('pager.vt', pager())
save('monitor.vt', monitor())
save('graph.vt', graph())
save('wrapped.vt', wrapped())
save('wide.vt', wide())
save('controls.vt', controls())
save('screens.vt', screens())
for i, p in enumerate(resizes(), 1):
    save(f'resize.{i}.vt', p)
save('wideresize.1.vt', wide().split(CSI)[0] + '$ ')
save('wideresize.2.vt', 'after \u4e2d\u6587 narrow\r\n$ ')
save('wideresize.3.vt', 'wide again ' + '\U0001F600' * 12 + '\r\n$ ')
