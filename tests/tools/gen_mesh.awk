# Writes a small scene of one mesh: a wavy sheet of 12 by 9 cells, two triangles a cell,
# facing the camera. Each coordinate is written in one of the number styles scenes are
# written in ("%.9g", "%g", "%.6f", "%.3e", "%.17g"), in turn, so that the output's rounding
# to six decimals and the reading of every style pass through the renderer.
#   awk -f gen_mesh.awk > scene.pov
BEGIN {
    columns = 12
    rows = 9
    print "#version 3.7;"
    print "global_settings { assumed_gamma 1.0 }"
    print "camera { location <0, -0.3, -3.3> look_at <0, 0, 0> }"
    print "light_source { <-3, 4, -6> color rgb <1, 1, 1> }"
    print "mesh {"
    for (r = 0; r < rows; r++)
        for (c = 0; c < columns; c++) {
            corner(c, r, 1); corner(c + 1, r, 2); corner(c + 1, r + 1, 3)
            triangle()
            corner(c, r, 1); corner(c + 1, r + 1, 2); corner(c, r + 1, 3)
            triangle()
        }
    print "  texture { pigment { color rgb <0.9, 0.6, 0.2> } finish { phong 0.4 } }"
    print "}"
}

function corner(c, r, k,    x, y) {
    x = -1.65 + 3.3 * c / columns
    y = -1.15 + 2.3 * r / rows
    # A sheet bent in both directions, with a little twist, so that no two cells are alike.
    cx[k] = x + 0.04 * sin(3.1 * y)
    cy[k] = y
    cz[k] = 0.35 * sin(1.9 * x) * cos(1.4 * y) + 0.1 * x * y
}

function triangle(    k, text) {
    text = "  triangle {"
    for (k = 1; k <= 3; k++)
        text = text sprintf(" <%s, %s, %s>%s", number(cx[k]), number(cy[k]), number(cz[k]),
                            k < 3 ? "," : "")
    print text " }"
}

function number(v) {
    style = (style + 1) % 5
    if (style == 0) return sprintf("%.9g", v)
    if (style == 1) return sprintf("%g", v)
    if (style == 2) return sprintf("%.6f", v)
    if (style == 3) return sprintf("%.3e", v)
    return sprintf("%.17g", v)
}
