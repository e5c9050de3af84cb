// A small textured mesh: a unit square of two triangles that share one texture.
#version 3.7;
global_settings { assumed_gamma 1.0 }
camera { location <0.5, 0.5, -3> look_at <0.5, 0.5, 0> }
light_source { <2, 4, -3> color rgb <1, 1, 1> }

mesh {
  triangle { <0, 0, 0>, <1, 0, 0>, <0, 1, 0> }
  triangle { <1, 0, 0>, <1, 1, 0>, <0, 1, 0> }
  texture { pigment { color rgb <1, 0.5, 0> } }
}
