// Vectors are read as the numbers written in them. Transforms, expressions,
// names and mesh2 are not evaluated, and only texture blocks are kept as text.
#version 3.7;
global_settings { assumed_gamma 1.0 }
camera { location <0.5, 0.5, -6> look_at <0.5, 0.5, 0> }
light_source { <2, 4, -3> color rgb <1, 1, 1> }

triangle {
  <-1.5, -0, 2.5e-1>, <1.5, 0, .25>, <0, 2.0000004, 0.25>
  scale 2 translate <0, -1, 0>     // not applied
  pigment { color rgb <1, 1, 0> }  // no texture block, so no texture line
}

// Every number inside the brackets fills the next coordinate: 2*0.5 gives
// the two numbers 2 and 0.5, and the last 0 of that vector is dropped.
triangle {
  <2*0.5, 0, 0>, <2, 0, 0>, <1.5, 1, 0>
  pigment { color rgb <1, 0, 1> }
}

mesh2 {  // POV-Ray reads its face; here it holds no triangle
  vertex_vectors { 3, <0, 0, 1>, <1, 0, 1>, <0, 1, 1> }
  face_indices { 1, <0, 1, 2> }
  pigment { color rgb <0, 1, 1> }
}
