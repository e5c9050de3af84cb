// Nested objects with textures at several levels. A texture inside a triangle
// belongs to that triangle; the texture of an enclosing object goes to every
// triangle before it, in the same top-level object, that has none yet.
#version 3.7;
global_settings { assumed_gamma 1.0 }
camera { location <1.5, 1, -5> look_at <1.5, 1, 0> }
light_source { <3, 5, -6> color rgb <1, 1, 1> }

union {
  union {
    triangle { <0, 0, 0>, <1, 0, 0>, <0, 1, 0> }
    triangle { <1, 0, 0>, <1, 1, 0>, <0, 1, 0>
      texture { pigment { color rgb <0, 0, 1> } }
    }
    texture { pigment { color rgb <1, 0, 0> } }
  }
  triangle { <1, 1, 0>, <2, 1, 0>, <1, 2, 0> }
  texture { pigment { color rgb <0, 1, 0> } finish { phong 0.5 } }
}

// The first texture of this object is the one written last, so its triangle
// line follows without a texture line of its own.
triangle { <2, 0, 0>, <3, 0, 0>, <2, 1, 0>
  texture { pigment { color rgb <0, 1, 0> } finish { phong 0.5 } }
}
