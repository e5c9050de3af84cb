/* The plain port: the converter written the straightforward way, as the yardstick for the
 * benchmark figures. One getc per character (carriage returns dropped and Ctrl-Z taken as
 * the end in the wrapper, since Linux stdio has no text mode), fscanf("%lf") for every
 * coordinate, one printf per triangle line, the group array grown by realloc one record at
 * a time and texture texts grown one byte at a time.
 *
 * It is not part of the product: bench/run.sh builds it with gcc -O2, nothing else does.
 * Counters are plain ints, and records start zeroed, so coordinates that the input never
 * supplied print as 0.000000. Output lines end in CR LF, as the real program writes them.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* One record of the group array. texture_text is owned by the record and is NULL while the
   triangle has no texture; the text is freed when the record is printed or when a later texture
   replaces it. */
typedef struct {
    double coords[9];
    char* texture_text;
} triangle_rec;

/* All state of one scan. brace_depth counts open braces, and triangle_depth is its value inside
   the current triangle body, 0 outside one. A group exists exactly while `group` is not NULL.
   last_texture is a separate copy of the text of the record printed last, so it outlives that
   record and its group. */
typedef struct {
    int brace_depth;
    int triangle_depth;
    int group_count;
    triangle_rec* group;
    int texture_pending;
    int triangle_pending;
    char* last_texture;
    int angle_depth;
    int vertex_index;
    int component_index;
    int in_directive;
} scan_state;

static FILE* input;
static int current_char;
/* Once set, read_char gives EOF for good, even where the stream still holds bytes after a Ctrl-Z. */
static int input_ended;

/* ---- character source ---------------------------------------------------------------- */

static int read_char(void) {
    int c;
    if (input_ended) return current_char = EOF;
    do {
        c = getc(input);
    } while (c == '\r');
    if (c == EOF || c == 0x1A) {
        input_ended = 1;
        c = EOF;
    }
    return current_char = c;
}

/* Relies on the one character of pushback that ungetc guarantees, so two calls without a read
   between them are not covered. EOF is left alone; input_ended already remembers it. */
static void unread_char(int c) {
    if (c != EOF) ungetc(c, input);
}

static int is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static int is_word_char(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

/* Reads before it tests, so the character current on entry is always left behind. Callers use it
   while standing on an opening brace or on a blank already handled. */
static void skip_blanks(void) {
    do {
        read_char();
    } while (is_space(current_char));
}

/* Stops at the first character that differs; that character is consumed and stays in current_char.
   EOF equals no literal byte, so the end of input also gives 0. */
static int match_rest(const char* literal) {
    for (; *literal; ++literal) {
        if (read_char() != (unsigned char)*literal) return 0;
    }
    return 1;
}

/* Reads from the stream directly, so current_char still holds the number's first character
   afterwards. Text that is no number, such as a lone minus sign, gives 0. */
static double read_number(void) {
    double x = 0.0;
    if (fscanf(input, "%lf", &x) != 1) x = 0.0;
    return x;
}

/* ---- triangle table ------------------------------------------------------------------ */

static void start_triangle(scan_state* s) {
    s->triangle_pending = 0;
    /* open_brace has already counted this brace: in `mesh { triangle {` the value is 2, and the
       body ends when brace_depth falls to 1. */
    s->triangle_depth = s->brace_depth;
    s->angle_depth = 0;
    s->vertex_index = 0;
    s->component_index = 0;
    if (s->group == NULL) {
        s->group = malloc(sizeof(triangle_rec));
        s->group_count = 1;
    } else {
        s->group_count = s->group_count + 1;
        s->group = realloc(s->group, (size_t)s->group_count * sizeof(triangle_rec));
    }
    /* The new memory is uninitialised. Zeroing it also makes texture_text NULL, which later code
       tests and passes to free. */
    memset(&s->group[s->group_count - 1], 0, sizeof(triangle_rec));
}

static void open_angle(scan_state* s) {
    if (s->triangle_depth != 0) s->angle_depth++;
}

static void close_angle(scan_state* s) {
    if (s->triangle_depth == 0) return;
    s->angle_depth--;
    /* Only a full vertex moves on: after the first three numbers the indexes go from 0 and 3 to 1
       and 0. */
    if (s->component_index == 3) {
        s->vertex_index++;
        s->component_index = 0;
    }
}

static void store_number(scan_state* s, int ch) {
    double x;
    if (s->angle_depth == 0 || s->vertex_index >= 3 || s->component_index >= 3 ||
        s->group_count < 1)
        return;
    /* The scanner has already consumed the first digit, sign or point, and fscanf needs it to read
       the whole number. */
    unread_char(ch);
    x = read_number();
    /* Vertex 1, component 2 lands in coords[5]. */
    s->group[s->group_count - 1].coords[3 * s->vertex_index + s->component_index] = x;
    s->component_index++;
}

/* ---- group output -------------------------------------------------------------------- */

static void flush_group(scan_state* s) {
    int i;
    for (i = 0; i < s->group_count; ++i) {
        triangle_rec* r = &s->group[i];
        const double* c = r->coords;
        /* A text is printed only where it differs from that of the record just before. With texts
           A, A, none, A it appears before the first and the fourth line, since a record without
           texture resets last_texture. */
        int same = s->last_texture != NULL && r->texture_text != NULL &&
                   strcmp(s->last_texture, r->texture_text) == 0;
        if (r->texture_text != NULL && !same) printf("%s\r\n", r->texture_text);
        printf("%f %f %f %f %f %f %f %f %f\r\n", c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7],
               c[8]);
        free(s->last_texture);
        s->last_texture = NULL;
        if (r->texture_text != NULL) {
            s->last_texture = strdup(r->texture_text);
            free(r->texture_text);
            r->texture_text = NULL;
        }
    }
    free(s->group);
    s->group = NULL;
    s->group_count = 0;
}

/* ---- texture capture ----------------------------------------------------------------- */

static char* append_byte(char* text, int* length, int c) {
    text[*length] = (char)c;
    *length = *length + 1;
    /* Leaves one spare byte beyond the length for the closing zero. The block may move, so the
       caller must keep the returned pointer. */
    return realloc(text, (size_t)*length + 1);
}

/* Takes the body up to its matching brace, with leading blanks dropped and each later whitespace
   run folded into one blank: `{ pigment { Red } }` gives `pigment { Red } ` with the last blank
   kept. */
static void capture_texture(scan_state* s) {
    char* text = malloc(1);
    int length = 0;
    int nesting = 0;
    int i;

    s->texture_pending = 0;
    skip_blanks();
    while (current_char != EOF) {
        int c = current_char;
        if (is_space(c)) {
            text = append_byte(text, &length, ' ');
            skip_blanks();
        } else if (c == '{') {
            nesting++;
            text = append_byte(text, &length, c);
            read_char();
        } else if (c == '}') {
            nesting--;
            if (nesting < 0) {
                /* This brace matches the one open_brace counted. It is consumed here and never
                   reaches close_brace, so the depth is lowered here. */
                s->brace_depth--;
                break;
            }
            text = append_byte(text, &length, c);
            read_char();
        } else {
            text = append_byte(text, &length, c);
            read_char();
        }
    }
    text[length] = '\0';

    /* Inside a triangle the text belongs to that record alone and replaces an earlier one.
       Outside, each record so far without a texture gets its own copy, because flush_group frees
       them one by one. */
    if (s->triangle_depth != 0) {
        triangle_rec* r = &s->group[s->group_count - 1];
        free(r->texture_text);
        r->texture_text = text;
    } else {
        for (i = 0; i < s->group_count; ++i) {
            if (s->group[i].texture_text == NULL) s->group[i].texture_text = strdup(text);
        }
        free(text);
    }
}

/* ---- scanner ------------------------------------------------------------------------- */

static void comment(void) {
    read_char();
    if (current_char == '*') {
        for (;;) {
            do {
                read_char();
            } while (current_char != '*' && current_char != EOF);
            if (current_char == EOF) return;
            do {
                read_char();
            } while (current_char == '*');
            if (current_char == '/' || current_char == EOF) return;
        }
    } else if (current_char == '/') {
        do {
            read_char();
        } while (current_char != '\n' && current_char != EOF);
    }
}

static void keyword(scan_state* s) {
    int second = read_char();
    /* A texture counts only outside a directive and once the group has a triangle to carry it. */
    if (second == 'e' && !s->in_directive) {
        if (match_rest("xture") && s->group != NULL) s->texture_pending = 1;
    } else if (second == 'r') {
        if (match_rest("iangle")) s->triangle_pending = 1;
    }
}

static void open_brace(scan_state* s) {
    s->brace_depth++;
    /* The triangle starts first, so that a texture pending at the same brace finds the new record. */
    if (s->triangle_pending) start_triangle(s);
    if (s->texture_pending && s->group != NULL) capture_texture(s);
}

static void close_brace(scan_state* s) {
    s->brace_depth--;
    if (s->brace_depth == 0) s->in_directive = 0;
    /* Cleared before the flush, so that triangle_depth does not outlive the records it refers to. */
    if (s->triangle_depth != 0 && s->brace_depth < s->triangle_depth) s->triangle_depth = 0;
    if (s->brace_depth == 0 && s->group != NULL) flush_group(s);
}

/* Passing over the whole word keeps a `t` inside it, as in `rotate`, from being taken for the
   start of a keyword. The character after the word is put back for the scanner to dispatch. */
static void skip_word(int ch) {
    if (!is_word_char(ch)) return;
    do {
        read_char();
    } while (is_word_char(current_char));
    unread_char(current_char);
}

static void scan_scene(scan_state* s) {
    for (;;) {
        int ch = read_char();
        switch (ch) {
            case '#':
                s->in_directive = 1;
                break;
            case '/':
                comment();
                break;
            case 't':
                keyword(s);
                break;
            case '{':
                open_brace(s);
                break;
            case '}':
                close_brace(s);
                break;
            case '<':
                open_angle(s);
                break;
            case '>':
                close_angle(s);
                break;
            case '-':
            case '.':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                store_number(s, ch);
                break;
            default:
                skip_word(ch);
                break;
        }
        /* Tests current_char rather than ch, because a handler may have read on to the end of
           input. */
        if (current_char == EOF) return;
    }
}

/* ---- entry --------------------------------------------------------------------------- */

int main(int argc, char** argv) {
    scan_state state;
    if (argc != 2) {
        printf("Trelquin\r\n");
        printf("Please use the command line: %s file1.pov >file2.raw\r\n", argv[0]);
        printf("to convert file1.pov from pov format to file2.raw in raw format.\r\n");
        return 1;
    }
    input = fopen(argv[1], "r");
    if (input == NULL) {
        fprintf(stderr, "Cannot open input file.\r\n");
        return 1;
    }
    /* Zero means no group, no pending keyword and depth 0. A group still open when the scan ends
       is not printed, since only close_brace flushes. */
    memset(&state, 0, sizeof state);
    scan_scene(&state);
    return 0;
}
