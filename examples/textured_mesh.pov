// A small textured mesh.
mesh {
  triangle { <0, 0, 0>, <1, 0, 0>, <0, 1, 0> }
  triangle { <1, 0, 0>, <1, 1, 0>, <0, 1, 0> }
  texture { pigment { color rgb <1, 0.5, 0> } }
}
