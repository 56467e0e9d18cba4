// The eight geometries a point can have, by geometry code (0..7): their names, as the spiral CSV
// writes them, and the colour the page draws each in (the same eight as tools/plot_spiral.py).

export const GEOMETRY_NAMES = [
  'Point', 'Line', 'Triangle', 'Tetrahedron', 'Pentachoron', 'Hexacross', 'Heptacube', 'Octacube',
];

// 8-bit [r, g, b] for each code.
export const GEOMETRY_RGB = [
  [0x1f, 0x77, 0xb4], [0xff, 0x7f, 0x0e], [0x2c, 0xa0, 0x2c], [0xd6, 0x27, 0x28],
  [0x94, 0x67, 0xbd], [0x8c, 0x56, 0x4b], [0xe3, 0x77, 0xc2], [0x17, 0xbe, 0xcf],
];

// The same colours as CSS '#rrggbb' strings.
export const GEOMETRY_COLORS = GEOMETRY_RGB.map((rgb) => '#' + rgb.map((c) => c.toString(16).padStart(2, '0')).join(''));
