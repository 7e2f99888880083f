# Writes the symbol drawings (Sources/UI/Design/Symbols/*.svg, 24-unit box) from simple geometry:
#   python3 tools/symbols/make_symbols.py Sources/UI/Design/Symbols
# then list new files in Sources/UI/Design/design.qrc. Symbols may also be drawn by hand as SVG.
import math, os, sys
out = sys.argv[1]
os.makedirs(out, exist_ok=True)

def f(v): 
    s = ('%.2f' % v).rstrip('0').rstrip('.')
    return '0' if s == '-0' else s

def pt(x, y): return f'{f(x)} {f(y)}'

def polar(cx, cy, r, a):
    t = math.radians(a); return (cx + r*math.cos(t), cy + r*math.sin(t))

def arc(cx, cy, r, a0, a1):
    x0, y0 = polar(cx, cy, r, a0); x1, y1 = polar(cx, cy, r, a1)
    large = 1 if (a1 - a0) % 360 > 180 else 0
    return f'M{pt(x0,y0)} A{f(r)} {f(r)} 0 {large} 1 {pt(x1,y1)}'

def circ(cx, cy, r, ccw=False):
    s = 0 if ccw else 1
    return f'M{pt(cx-r,cy)} A{f(r)} {f(r)} 0 1 {s} {pt(cx+r,cy)} A{f(r)} {f(r)} 0 1 {s} {pt(cx-r,cy)} Z'

def rrect(x, y, w, h, r):
    r = min(r, w/2, h/2)
    return (f'M{pt(x+r,y)} H{f(x+w-r)} A{f(r)} {f(r)} 0 0 1 {pt(x+w,y+r)} V{f(y+h-r)} '
            f'A{f(r)} {f(r)} 0 0 1 {pt(x+w-r,y+h)} H{f(x+r)} A{f(r)} {f(r)} 0 0 1 {pt(x,y+h-r)} '
            f'V{f(y+r)} A{f(r)} {f(r)} 0 0 1 {pt(x+r,y)} Z')

def poly(points):
    return 'M' + ' L'.join(pt(x, y) for x, y in points) + ' Z'

def thick(points, w):
    """Outline of a polyline of width w (miter joins, square caps) as one closed polygon."""
    h = w / 2
    n = len(points)
    def norm(a, b):
        dx, dy = b[0]-a[0], b[1]-a[1]; l = math.hypot(dx, dy); return (dx/l, dy/l)
    pts = list(points)
    d0 = norm(pts[0], pts[1]); pts[0] = (pts[0][0]-d0[0]*h, pts[0][1]-d0[1]*h)
    d1 = norm(pts[-2], pts[-1]); pts[-1] = (pts[-1][0]+d1[0]*h, pts[-1][1]+d1[1]*h)
    left, right = [], []
    for i in range(n):
        if i == 0: d = norm(pts[0], pts[1]); nx, ny = -d[1], d[0]; s = 1
        elif i == n-1: d = norm(pts[-2], pts[-1]); nx, ny = -d[1], d[0]; s = 1
        else:
            a = norm(pts[i-1], pts[i]); b = norm(pts[i], pts[i+1])
            na = (-a[1], a[0]); nb = (-b[1], b[0])
            mx, my = na[0]+nb[0], na[1]+nb[1]; ml = math.hypot(mx, my)
            nx, ny = mx/ml, my/ml
            s = 1 / max(0.3, nx*na[0] + ny*na[1])
        left.append((pts[i][0]+nx*h*s, pts[i][1]+ny*h*s))
        right.append((pts[i][0]-nx*h*s, pts[i][1]-ny*h*s))
    return poly(left + right[::-1])

def star4(cx, cy, r, pinch=0.18):
    k = r * pinch
    return (f'M{pt(cx,cy-r)} Q{pt(cx+k,cy-k)} {pt(cx+r,cy)} Q{pt(cx+k,cy+k)} {pt(cx,cy+r)} '
            f'Q{pt(cx-k,cy+k)} {pt(cx-r,cy)} Q{pt(cx-k,cy-k)} {pt(cx,cy-r)} Z')

def arrowhead(tip, direction, length=3.6, width=3.6):
    dx, dy = direction; l = math.hypot(dx, dy); dx, dy = dx/l, dy/l
    bx, by = tip[0]-dx*length, tip[1]-dy*length
    nx, ny = -dy, dx
    return poly([tip, (bx+nx*width/2*1.2, by+ny*width/2*1.2), (bx-nx*width/2*1.2, by-ny*width/2*1.2)])

def arc_arrow(cx, cy, r, a0, a1, sw=2, head=4.2):
    # An arc drawn clockwise from a0 to a1 with a filled head at a1 pointing along the motion.
    t = math.radians(a1)
    d = (-math.sin(t), math.cos(t))
    end = polar(cx, cy, r, a1)
    # Shorten the arc a little so the line ends inside the head.
    back = math.degrees(head * 0.6 / r)
    tip = (end[0] + d[0]*head*0.55, end[1] + d[1]*head*0.55)
    return stroke(arc(cx, cy, r, a0, a1 - back), sw) + fill(arrowhead(tip, d, head, head))

def stroke(d, w=2, extra=''):
    return f'<path d="{d}" fill="none" stroke="#000" stroke-width="{f(w)}" stroke-linecap="round" stroke-linejoin="round"{extra}/>'

def fill(d, evenodd=False):
    rule = ' fill-rule="evenodd"' if evenodd else ''
    return f'<path d="{d}" fill="#000"{rule}/>'

def holes(*parts):
    return fill(' '.join(parts), evenodd=True)

S = {}
# People and access
S['accessibility'] = stroke(circ(12, 12, 9.6), 1.7) + fill(circ(12, 7, 1.7)) + stroke('M7.5 10 L16.5 10 M12 10 V13.8 M12 13.8 L9.3 18 M12 13.8 L14.7 18', 1.8)
S['person.text.rectangle.fill'] = holes(rrect(2, 4, 20, 16, 3.2), circ(8, 9.8, 2.3),
    'M4.6 16.6 C4.6 14.3 6 13.2 8 13.2 C10 13.2 11.4 14.3 11.4 16.6 Z',
    rrect(13.2, 8.6, 5.8, 1.7, 0.85), rrect(13.2, 11.7, 5.8, 1.7, 0.85), rrect(13.2, 14.8, 3.8, 1.7, 0.85))
S['hand.tap.fill'] = (fill(rrect(9.3, 7.5, 3.6, 10, 1.8)) + fill(rrect(9.3, 12.5, 10.7, 9.5, 3.4)) +
    fill(rrect(12.9, 10.8, 3.3, 6, 1.65)) + fill(rrect(16.3, 11.8, 3.3, 6, 1.65)) +
    fill('M9.6 15 L6.6 12.9 C5.6 12.2 4.4 13.3 5.1 14.3 L9.6 20 Z') +
    stroke(arc(11.1, 7.3, 4.6, 200, 340), 1.6))
# Brains, models, speed
head = ('M8.4 21.5 V17.6 C5.6 16.2 4 13.6 4 10.6 C4 6.1 7.6 2.6 12.2 2.6 C16.6 2.6 19.8 5.8 19.8 9.9 '
        'L21.4 13.6 C21.6 14.1 21.3 14.5 20.8 14.5 H19.8 V16.6 C19.8 17.6 19 18.4 18 18.4 H15.8 V21.5')
brain = ('M9.2 11 C8.2 9.6 9.4 7.6 11.1 8 C11.9 6.6 14.2 6.6 15 8 C16.7 8.1 17.4 10 16.5 11.2 '
         'C17 12.8 15.5 14 14.1 13.4 C13.1 14.6 10.9 14.4 10.5 13.2 C9 13.2 8.3 11.9 9.2 11 Z')
S['brain.head.profile'] = stroke(head, 1.8) + stroke(brain, 1.4)
S['brain.head.profile.fill'] = holes(head + ' Z', brain)
S['cpu.fill'] = holes(rrect(5.5, 5.5, 13, 13, 2.6), rrect(9, 9, 6, 6, 1.2)) + ''.join(
    fill(rrect(x, y, w, h, 0.6)) for x, y, w, h in
    [(8, 2.5, 1.6, 2.5), (11.2, 2.5, 1.6, 2.5), (14.4, 2.5, 1.6, 2.5),
     (8, 19, 1.6, 2.5), (11.2, 19, 1.6, 2.5), (14.4, 19, 1.6, 2.5),
     (2.5, 8, 2.5, 1.6), (2.5, 11.2, 2.5, 1.6), (2.5, 14.4, 2.5, 1.6),
     (19, 8, 2.5, 1.6), (19, 11.2, 2.5, 1.6), (19, 14.4, 2.5, 1.6)])
S['bolt.fill'] = fill(poly([(14.2, 1.8), (4.8, 13.6), (11.2, 13.6), (9.8, 22.2), (19.2, 10), (12.8, 10)]))
S['hare.fill'] = (fill('M4.6 14.8 C4.6 11.7 7.1 9.6 10.1 9.6 C11.1 9.6 12 9.8 12.8 10.2 C14 9.3 15.6 8.8 17.2 9.1 '
                       'C20.4 9.6 21.8 12.4 21.4 15.2 C21.1 17.6 19.3 19 17.4 19.3 L18.6 20.4 C19 20.8 18.7 21.4 18.2 21.4 H11.4 '
                       'C10.9 21.4 10.7 20.8 11.1 20.4 L12.2 19.4 C11.3 19 10.6 18.4 10.1 17.7 L8.8 19.7 C8.5 20.1 7.9 20.1 7.7 19.6 '
                       'C6.9 18.3 6.1 17.3 5.5 16.6 C4.9 16.2 4.6 15.6 4.6 14.8 Z') +
                  fill('M7.6 10.4 C6.4 7.4 6.3 3.7 7.6 2.9 C8.9 2.1 10.2 5.8 10.4 9.6 Z') +
                  fill('M9.6 9.7 C9.4 6.6 10.4 3.1 11.8 3 C13.2 2.9 12.9 6.8 12.1 10 Z') +
                  fill(circ(22, 14, 1.3)))
S['speedometer'] = stroke(arc(12, 13.5, 9, 150, 390), 2) + stroke('M12 13.5 L16.2 8.6', 2) + fill(circ(12, 13.5, 2))
S['timer'] = stroke(circ(12, 13.5, 8.2), 2) + stroke('M9.8 2.6 H14.2 M12 2.6 V5.3 M12 13.5 V8.8 M18.3 6.3 L19.7 4.9', 2)
S['hourglass'] = (stroke('M6 2.8 H18 M6 21.2 H18 M7.4 2.8 C7.4 8 11 9.6 11 12 C11 14.4 7.4 16 7.4 21.2 '
                         'M16.6 2.8 C16.6 8 13 9.6 13 12 C13 14.4 16.6 16 16.6 21.2', 1.8) +
                  fill('M9.2 19.8 C9.6 17.6 11 16.6 12 16.4 C13 16.6 14.4 17.6 14.8 19.8 Z') +
                  fill('M9.4 6.8 H14.6 C14.2 8.2 13 9.2 12 9.6 C11 9.2 9.8 8.2 9.4 6.8 Z'))
S['clock.fill'] = holes(circ(12, 12, 10), thick([(12, 6.3), (12, 12.3), (16, 14.6)], 2))
# Marks
check = [(7.2, 12.4), (10.6, 15.8), (16.9, 8.6)]
S['checkmark'] = stroke('M4.5 12.6 L9.6 17.6 L19.6 6.6', 2.6)
S['checkmark.circle.fill'] = holes(circ(12, 12, 10), thick(check, 2.3))
S['checkmark.circle'] = stroke(circ(12, 12, 9.4), 1.8) + stroke('M7.4 12.4 L10.6 15.6 L16.6 8.8', 2)
seal = []
for i in range(96):
    a = i / 96 * 2 * math.pi
    r = 9.6 + 0.95 * math.cos(12 * a)
    seal.append((12 + r * math.sin(a), 12 - r * math.cos(a)))
S['checkmark.seal.fill'] = holes(poly(seal), thick([(7.9, 12.3), (10.8, 15.1), (16.2, 9)], 2.2))
S['xmark'] = stroke('M6.2 6.2 L17.8 17.8 M17.8 6.2 L6.2 17.8', 2.6)
S['chevron.right'] = stroke('M9 4.8 L16.2 12 L9 19.2', 2.6)
S['chevron.up.chevron.down'] = stroke('M7.4 9.2 L12 4.6 L16.6 9.2 M7.4 14.8 L12 19.4 L16.6 14.8', 2.4)
S['circle'] = stroke(circ(12, 12, 9.4), 1.8)
S['circle.lefthalf.filled'] = stroke(circ(12, 12, 9.2), 2) + fill('M12 2.8 A9.2 9.2 0 0 0 12 21.2 Z')
S['plus.circle.fill'] = holes(circ(12, 12, 10), poly([(10.9, 6.6), (13.1, 6.6), (13.1, 10.9), (17.4, 10.9), (17.4, 13.1),
    (13.1, 13.1), (13.1, 17.4), (10.9, 17.4), (10.9, 13.1), (6.6, 13.1), (6.6, 10.9), (10.9, 10.9)]))
S['minus.circle.fill'] = holes(circ(12, 12, 10), rrect(6.6, 10.9, 10.8, 2.2, 1.1))
S['info.circle.fill'] = holes(circ(12, 12, 10), circ(12, 7.4, 1.4), rrect(10.9, 10.2, 2.2, 7.6, 1.1))
tri = 'M10.2 3.6 C11 2.2 13 2.2 13.8 3.6 L21.7 17.6 C22.5 19 21.5 20.8 19.9 20.8 H4.1 C2.5 20.8 1.5 19 2.3 17.6 Z'
S['exclamationmark.triangle.fill'] = holes(tri, rrect(10.95, 8, 2.1, 6.8, 1.05), circ(12, 17.2, 1.3))
bubble = ('M7 3 H17 A4 4 0 0 1 21 7 V13 A4 4 0 0 1 17 17 H12.2 L7.6 21 C7.2 21.3 6.8 21 6.8 20.6 V17 '
          'A4 4 0 0 1 3 13 V7 A4 4 0 0 1 7 3 Z')
S['exclamationmark.bubble.fill'] = holes(bubble, rrect(10.95, 5.6, 2.1, 6.2, 1.05), circ(12, 14.1, 1.25))
S['text.bubble.fill'] = holes(bubble, rrect(7, 6.6, 10, 1.8, 0.9), rrect(7, 9.6, 10, 1.8, 0.9), rrect(7, 12.6, 6.4, 1.8, 0.9))
S['ellipsis'] = fill(circ(5, 12, 1.9)) + fill(circ(12, 12, 1.9)) + fill(circ(19, 12, 1.9))
S['number'] = stroke('M9.6 3.6 L7.8 20.4 M16.2 3.6 L14.4 20.4 M4.6 8.8 H20 M4 15.2 H19.4', 2)
S['sum'] = stroke('M18 4 H6.2 L12.6 12 L6.2 20 H18', 2.2)
S['sparkles'] = fill(star4(9.6, 13.6, 7.6)) + fill(star4(18.2, 5.2, 3.6)) + fill(star4(19, 17.6, 2.3))
S['wand.and.stars'] = (stroke('M3.8 20.2 L13.6 10.4', 2.4) + fill(poly([(14.2, 7.6), (16.4, 9.8), (14.4, 11.8), (12.2, 9.6)])) +
                       fill(star4(18.2, 4.6, 3.2)) + fill(star4(20.4, 12.4, 2)) + fill(star4(10.4, 3.8, 1.8)))
S['pawprint.fill'] = (fill('M12 11.2 C15.2 11.2 18.2 14.4 18.2 17.3 C18.2 19.6 16.4 20.6 14.6 20.3 C13.6 20.1 12.8 19.7 12 19.7 '
                           'C11.2 19.7 10.4 20.1 9.4 20.3 C7.6 20.6 5.8 19.6 5.8 17.3 C5.8 14.4 8.8 11.2 12 11.2 Z') +
                      ''.join(f'<ellipse cx="{f(x)}" cy="{f(y)}" rx="{f(rx)}" ry="{f(ry)}" transform="rotate({f(a)} {f(x)} {f(y)})" fill="#000"/>'
                              for x, y, rx, ry, a in [(4.8, 10.6, 2, 2.6, -24), (9, 5.6, 2.2, 2.9, -8), (15, 5.6, 2.2, 2.9, 8), (19.2, 10.6, 2, 2.6, 24)]))
# Arrows
S['arrow.clockwise'] = arc_arrow(12, 12.6, 7.6, -20, 262)
S['arrow.triangle.2.circlepath'] = arc_arrow(12, 12, 7.4, 195, 335, 2, 4) + arc_arrow(12, 12, 7.4, 15, 155, 2, 4)
S['arrow.down.circle.fill'] = holes(circ(12, 12, 10), poly([(10.85, 6.2), (13.15, 6.2), (13.15, 12.6), (16.4, 12.6), (12, 17.6), (7.6, 12.6), (10.85, 12.6)]))
S['arrow.right.to.line'] = stroke('M3 12 H15.4 M10.4 7 L15.4 12 L10.4 17 M20.4 4.6 V19.4', 2.2)
S['arrow.right.to.line.compact'] = stroke('M5 12 H14.2 M10.4 8.2 L14.2 12 L10.4 15.8 M18.6 7 V17', 2.2)
S['arrow.up.forward.app'] = stroke('M11.6 4.2 H7.4 A3.2 3.2 0 0 0 4.2 7.4 V16.6 A3.2 3.2 0 0 0 7.4 19.8 H16.6 A3.2 3.2 0 0 0 19.8 16.6 V12.4', 1.8) + stroke('M10.6 13.4 L19.8 4.2 M14.4 4.2 H19.8 V9.6', 2)
S['escape'] = stroke(arc(12, 12, 8.4, 252, 558), 1.9) + stroke('M12 12 L5.4 5.4 M5.4 10.2 V5.4 H10.2', 2)
S['power'] = stroke(arc(12, 13, 8, 300, 600), 2.2) + stroke('M12 3 V11.6', 2.2)
# Documents and storage
page = 'M6.2 2 H13.6 L19.6 8 V20 A2 2 0 0 1 17.6 22 H6.2 A2 2 0 0 1 4.2 20 V4 A2 2 0 0 1 6.2 2 Z'
S['doc.text.fill'] = holes(page, poly([(13.6, 3.6), (13.6, 8), (18, 8)]), rrect(7.4, 11.2, 9, 1.7, 0.85), rrect(7.4, 14.4, 9, 1.7, 0.85), rrect(7.4, 17.6, 6, 1.7, 0.85))
S['lock.doc.fill'] = holes(page, poly([(13.6, 3.6), (13.6, 8), (18, 8)]), rrect(8.6, 13.2, 6.8, 5.4, 1.1),
                           'M9.6 13.2 V11.6 A2.4 2.4 0 0 1 14.4 11.6 V13.2 H13.1 V11.6 A1.1 1.1 0 0 0 10.9 11.6 V13.2 Z')
S['doc.on.clipboard.fill'] = (holes(rrect(3.6, 4.6, 16.8, 17.4, 2.6), rrect(7.2, 10.6, 9.6, 1.7, 0.85), rrect(7.2, 13.8, 9.6, 1.7, 0.85), rrect(7.2, 17, 6, 1.7, 0.85)) +
                              fill(rrect(8, 2, 8, 3.6, 1.6)))
S['doc.on.clipboard'] = (stroke('M8.4 4.8 H6.4 A2.2 2.2 0 0 0 4.2 7 V19.4 A2.2 2.2 0 0 0 6.4 21.6 H17.6 A2.2 2.2 0 0 0 19.8 19.4 V7 A2.2 2.2 0 0 0 17.6 4.8 H15.6', 1.8) +
                         stroke(rrect(8.4, 2.6, 7.2, 4, 1.4), 1.6) + stroke('M8.2 11.2 H15.8 M8.2 14.6 H15.8 M8.2 18 H12.6', 1.8))
S['folder'] = stroke('M3 7 V18 A2 2 0 0 0 5 20 H19 A2 2 0 0 0 21 18 V10 A2 2 0 0 0 19 8 H12.2 L10.2 5 H5 A2 2 0 0 0 3 7 Z', 1.8)
S['folder.fill'] = fill('M2.6 7 A2.4 2.4 0 0 1 5 4.6 H10.4 L12.4 7.4 H19 A2.4 2.4 0 0 1 21.4 9.8 V18 A2.4 2.4 0 0 1 19 20.4 H5 A2.4 2.4 0 0 1 2.6 18 Z')
S['trash'] = stroke('M4 6.2 H20 M9.2 6.2 V4.4 A1 1 0 0 1 10.2 3.4 H13.8 A1 1 0 0 1 14.8 4.4 V6.2 M6 6.2 L7 19.6 A2 2 0 0 0 9 21.4 H15 A2 2 0 0 0 17 19.6 L18 6.2 M10 10.2 V17 M14 10.2 V17', 1.8)
S['icloud.slash'] = stroke('M7.5 18.5 H17 C19.5 18.5 21 16.8 21 14.8 C21 12.8 19.6 11.3 17.7 11.1 C17.2 8 14.9 6 12 6 '
                           'C9.3 6 7.2 7.8 6.6 10.3 C4.5 10.7 3 12.5 3 14.5 C3 16.8 5 18.5 7.5 18.5 Z', 1.8) + stroke('M4 3.4 L20 21', 2)
# Locks and shields
S['lock.fill'] = fill(rrect(4.8, 10.4, 14.4, 11.2, 2.6)) + fill('M7.4 10.6 V7.6 A4.6 4.6 0 0 1 16.6 7.6 V10.6 H14.4 V7.6 A2.4 2.4 0 0 0 9.6 7.6 V10.6 Z')
shield = 'M12 2 L20 5 V11 C20 16.4 16.6 20.4 12 22 C7.4 20.4 4 16.4 4 11 V5 Z'
S['lock.shield.fill'] = holes(shield, rrect(8.8, 11.4, 6.4, 5.2, 1.1), 'M9.8 11.4 V9.8 A2.2 2.2 0 0 1 14.2 9.8 V11.4 H13 V9.8 A1 1 0 0 0 11 9.8 V11.4 Z')
# Screens, windows, cameras
corners = 'M3 8.2 V5 A2 2 0 0 1 5 3 H8.2 M15.8 3 H19 A2 2 0 0 1 21 5 V8.2 M21 15.8 V19 A2 2 0 0 1 19 21 H15.8 M8.2 21 H5 A2 2 0 0 1 3 19 V15.8'
S['camera.viewfinder'] = stroke(corners, 1.8) + holes(rrect(6.6, 9, 10.8, 7.8, 1.8), circ(12, 12.9, 2.3)) + fill(rrect(9.8, 7.4, 4.4, 2.2, 0.8))
S['text.viewfinder'] = stroke(corners, 1.8) + stroke('M7.6 8.8 H16.4 M7.6 12 H16.4 M7.6 15.2 H12.8', 1.9)
S['menubar.rectangle'] = stroke(rrect(2.6, 4.2, 18.8, 15.6, 3), 1.7) + fill('M5.6 4.2 H18.4 A3 3 0 0 1 21.4 7.2 V8.8 H2.6 V7.2 A3 3 0 0 1 5.6 4.2 Z')
S['rectangle.dashed.badge.record'] = stroke(rrect(2.6, 4, 16.4, 12.6, 2.6), 1.7, ' stroke-dasharray="2.6 2.4"') + fill(circ(18.4, 17.6, 4.2))
S['square.grid.2x2.fill'] = ''.join(fill(rrect(x, y, 8, 8, 2.2)) for x, y in [(3, 3), (13, 3), (3, 13), (13, 13)])
S['app.badge.checkmark.fill'] = holes(rrect(2.6, 2.6, 18.8, 18.8, 5), circ(16, 8, 4.6)) + stroke('M13.9 8.1 L15.5 9.7 L18.2 6.5', 1.6)
S['globe'] = stroke(circ(12, 12, 9.2), 1.7) + stroke('M12 2.8 C8.6 6 8.6 18 12 21.2 M12 2.8 C15.4 6 15.4 18 12 21.2 M3.2 9 H20.8 M3.2 15 H20.8', 1.5)
S['keyboard'] = stroke(rrect(2.2, 5.8, 19.6, 12.4, 2.6), 1.7) + ''.join(fill(rrect(x, y, 1.8, 1.8, 0.5)) for x, y in [(5, 8.6), (8.2, 8.6), (11.1, 8.6), (14, 8.6), (17.2, 8.6), (5, 11.6), (8.2, 11.6), (11.1, 11.6), (14, 11.6), (17.2, 11.6)]) + fill(rrect(7.8, 14.6, 8.4, 1.8, 0.6))
S['keyboard.fill'] = holes(rrect(2, 5.6, 20, 12.8, 2.8), *[rrect(x, y, 2, 2, 0.5) for x, y in [(4.8, 8.2), (8, 8.2), (11, 8.2), (14, 8.2), (17.2, 8.2), (4.8, 11.2), (8, 11.2), (11, 11.2), (14, 11.2), (17.2, 11.2)]], rrect(7.6, 14.4, 8.8, 2, 0.6))
# Text
S['text.cursor'] = stroke('M12 5 V19 M8.6 3.6 C10.6 3.6 12 4.2 12 5.6 C12 4.2 13.4 3.6 15.4 3.6 M8.6 20.4 C10.6 20.4 12 19.8 12 18.4 C12 19.8 13.4 20.4 15.4 20.4', 1.8)
# A text field with a typed word and the text cursor after it.
S['character.cursor.ibeam'] = (stroke(rrect(1.6, 4.6, 20.8, 14.8, 3.8), 1.8) + fill(rrect(4.8, 10.5, 8.6, 3, 1.5)) +
    stroke('M16.6 7.4 V16.6 M15 7.4 H18.2 M15 16.6 H18.2', 1.8))
S['text.insert'] = stroke('M3 5.6 H21 M3 18.4 H21 M3 12 H8.4 M15.6 12 H21', 2) + stroke('M12 8.4 V15.6 M10.4 8.4 H13.6 M10.4 15.6 H13.6', 1.6)
S['text.badge.checkmark'] = stroke('M3 5.6 H15 M3 10.6 H11.6 M3 15.6 H8.6', 2) + holes(circ(17, 16.4, 5.4), thick([(14.6, 16.5), (16.4, 18.2), (19.5, 14.7)], 1.7))
S['text.word.spacing'] = fill(rrect(2.6, 4.4, 7, 5, 1.4)) + fill(rrect(14.4, 4.4, 7, 5, 1.4)) + stroke('M7.6 13 V19 M16.4 13 V19 M9.8 16 H14.2', 1.7) + fill(poly([(9.6, 16), (11.4, 14.4), (11.4, 17.6)])) + fill(poly([(14.4, 16), (12.6, 14.4), (12.6, 17.6)]))
def abc(y, s):
    r = 2.6 * s
    return stroke(f'{circ(5.6, y, r)} M{pt(5.6 + r, y - r)} V{f(y + r)} M{pt(11, y - r - 4.4 * s)} V{f(y + r)} {circ(11 + r, y, r)} {arc(19.6, y, r, 40, 320)}', 1.7)
S['textformat.abc'] = abc(13.6, 1)
S['textformat.abc.dottedunderline'] = abc(10.4, 1) + ''.join(fill(circ(x, 20, 1)) for x in (4, 8, 12, 16, 20))
S['textformat.size.larger'] = stroke('M2.6 19 L6.1 10.4 L9.6 19 M3.9 15.9 H8.3', 1.6) + stroke('M11 19 L16 4.8 L21 19 M12.8 14.2 H19.2', 2)
S['arrow.right'] = stroke('M4 12 H19.4 M13.6 6.4 L19.4 12 L13.6 17.6', 2.1)
S['pause.circle'] = stroke(circ(12, 12, 9.4), 1.7) + stroke('M9.7 8.6 V15.4 M14.3 8.6 V15.4', 2.2)
S['apple.intelligence'] = stroke(circ(12, 12, 8.4), 2) + fill(star4(12, 12, 4.6, 0.16)) + fill(star4(18.8, 5.2, 1.9))

S['chart.bar.xaxis'] = fill(rrect(4.6, 12, 3.8, 6.8, 1.1)) + fill(rrect(10.1, 5.4, 3.8, 13.4, 1.1)) + fill(rrect(15.6, 8.8, 3.8, 10, 1.1)) + stroke('M2.8 21.2 H21.2', 1.8)
S['eye.fill'] = holes('M1.8 12 C4.4 7.2 8 4.8 12 4.8 C16 4.8 19.6 7.2 22.2 12 C19.6 16.8 16 19.2 12 19.2 C8 19.2 4.4 16.8 1.8 12 Z', circ(12, 12, 4.4), circ(12, 12, 2.3))
teeth = 8
pts = []
for i in range(teeth):
    base = i * 360 / teeth
    for a, r in ((-13, 7.4), (-8.5, 10.4), (8.5, 10.4), (13, 7.4)):
        pts.append(polar(12, 12, r, base + a - 90))
S['gearshape.fill'] = holes(poly(pts), circ(12, 12, 3.3))

# The status menu
def ring_arc(cx, cy, r, w, a0, a1, steps=48):
    """A band of width w along a circle of radius r from angle a0 to a1, as one closed polygon."""
    outer = [polar(cx, cy, r + w/2, a0 + (a1 - a0) * i / steps) for i in range(steps + 1)]
    inner = [polar(cx, cy, r - w/2, a1 - (a1 - a0) * i / steps) for i in range(steps + 1)]
    return poly(outer + inner)
S['exclamationmark.triangle'] = stroke(tri, 1.8) + fill(rrect(11.1, 8.4, 1.8, 6.2, 0.9)) + fill(circ(12, 17.1, 1.15))
S['app.badge.checkmark'] = (stroke('M10.8 3.2 H7.6 A4.4 4.4 0 0 0 3.2 7.6 V16.4 A4.4 4.4 0 0 0 7.6 20.8 H16.4 A4.4 4.4 0 0 0 20.8 16.4 V13.2', 1.7) +
                            holes(circ(17, 7, 4.8), thick([(14.8, 7.1), (16.4, 8.7), (19.2, 5.4)], 1.5)))
S['app.dashed'] = stroke(rrect(3.2, 3.2, 17.6, 17.6, 4.4), 1.7, ' stroke-dasharray="3 2.4"')
S['app.generic'] = stroke(rrect(3.2, 3.2, 17.6, 17.6, 4.4), 1.7) + ''.join(fill(rrect(x, y, 4.2, 4.2, 1.2)) for x in (7.2, 12.6) for y in (7.2, 12.6))
S['play.circle'] = stroke(circ(12, 12, 9.4), 1.8) + fill('M10 8.2 C10 7.6 10.6 7.3 11.1 7.6 L16.2 11.4 C16.6 11.7 16.6 12.3 16.2 12.6 L11.1 16.4 C10.6 16.7 10 16.4 10 15.8 Z')
S['power.circle.fill'] = holes(circ(12, 12, 10), ring_arc(12, 12.8, 5.2, 1.9, 300, 600), rrect(11.05, 4.8, 1.9, 7.2, 0.95))
S['arrow.down.circle'] = stroke(circ(12, 12, 9.4), 1.8) + stroke('M12 6.8 V16.4 M8 12.6 L12 16.6 L16 12.6', 2)
S['chart.bar'] = ''.join(stroke(rrect(x, y, 4, 20.2 - y, 1.2), 1.7) for x, y in [(3.6, 12.4), (10, 4), (16.4, 8.4)])
S['stethoscope'] = (stroke('M7.2 3.2 H5.4 V9.2 A5.6 5.6 0 0 0 16.6 9.2 V3.2 H14.8 M11 14.8 V16.6 A3.6 3.6 0 0 0 18.2 16.6 V14.6', 1.7) +
                    stroke(circ(18.2, 12.4, 2.2), 1.7))
S['gearshape'] = stroke(poly(pts), 1.6) + stroke(circ(12, 12, 3.1), 1.7)

for name, body in S.items():
    with open(os.path.join(out, name + '.svg'), 'w') as fh:
        fh.write(f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">{body}</svg>\n')
print(len(S), 'symbols')
