// Comments and directives. Comments are skipped; directives are not evaluated:
// every triangle in the text is written, whether the scene uses it or not.
#version 3.7;
global_settings { assumed_gamma 1.0 }
#include "colors.inc"
camera { location <0, 1, -5> look_at <0, 1, 0> }
light_source { <2, 4, -3> color White }

/* A block comment is skipped whole:
   triangle { <9, 9, 9>, <9, 9, 9>, <9, 9, 9> } */

// The declared triangle is written here, once, and without the texture that
// the object statement gives it: declared names are not followed.
#declare Roof = triangle { <-1, 1, 0>, <1, 1, 0>, <0, 2, 0> }
object { Roof texture { pigment { color Red } } }

mesh {
  triangle { <-1, 0, 0>, <1, 0, 0>, <1, 1, 0> }  /* lower half of the wall */
  triangle { <-1, 0, 0>, <1, 1, 0>, <-1, 1, 0> } // upper half
  texture {
    pigment { color Green } // a comment inside a texture body is kept as text
  }
}

#if (0)
  // POV-Ray never reads this triangle, but it is written; while a directive is
  // in force, up to the next top-level closing brace, its texture is not read.
  triangle { <0, 0, 0>, <1, 0, 0>, <0, -1, 0> texture { pigment { color Blue } } }
#end
