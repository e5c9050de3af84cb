# Rewrites a pov scene for a silhouette render, on standard output.
#   awk -v keep=objects -f flat_scene.awk SCENE.pov   the scene without its lights and
#                                                      without any texture, pigment, finish,
#                                                      normal or interior block
#   awk -v keep=camera -f flat_scene.awk SCENE.pov    its camera blocks only
#   awk -v keep=view -f flat_scene.awk SCENE.pov      its camera and light_source blocks
# Comments are dropped first. The blocks are found by their braces, which is enough for the
# plain scenes this serves: a scene that hides a brace in a string or names its camera
# through a declared value needs a scene of its own.
BEGIN { RS = "\001" }  # the whole file is one record
{ text = text $0 }
END {
    text = strip_comments(text)
    n = length(text)
    out = ""
    i = 1
    while (i <= n) {
        c = substr(text, i, 1)
        if (c ~ /[A-Za-z_]/) {
            j = i
            while (j <= n && substr(text, j, 1) ~ /[A-Za-z_0-9]/) j++
            word = substr(text, i, j - i)
            k = j
            while (k <= n && substr(text, k, 1) ~ /[ \t\n\r]/) k++
            if (keep == "objects" && substr(text, k, 1) == "{" &&
                (is_look(word) || word == "light_source")) {
                i = past_block(k)
                continue
            }
            if (keep != "objects") {
                if (substr(text, k, 1) == "{" &&
                    (word == "camera" || keep == "view" && word == "light_source")) {
                    end = past_block(k)
                    out = out substr(text, i, end - i) "\n"
                    i = end
                    continue
                }
            } else {
                out = out word
            }
            i = j
            continue
        }
        if (keep == "objects") out = out c
        i++
    }
    printf "%s", out
}

function is_look(word) {
    return word == "texture" || word == "pigment" || word == "finish" || word == "normal" ||
           word == "interior"
}

# The position just past the brace that closes the one at position open.
function past_block(open,    depth, p, ch) {
    depth = 0
    for (p = open; p <= n; p++) {
        ch = substr(text, p, 1)
        if (ch == "{") depth++
        else if (ch == "}" && --depth == 0) return p + 1
    }
    return n + 1
}

function strip_comments(s,    r, p, m, ch, next_ch, e) {
    r = ""
    m = length(s)
    p = 1
    while (p <= m) {
        ch = substr(s, p, 1)
        next_ch = substr(s, p + 1, 1)
        if (ch == "\"") {
            e = index(substr(s, p + 1), "\"")
            if (e == 0) e = m - p
            r = r substr(s, p, e + 1)
            p += e + 1
        } else if (ch == "/" && next_ch == "/") {
            e = index(substr(s, p), "\n")
            if (e == 0) break
            p += e - 1
        } else if (ch == "/" && next_ch == "*") {
            e = index(substr(s, p + 2), "*/")
            if (e == 0) break
            r = r " "
            p += e + 3
        } else {
            r = r ch
            p++
        }
    }
    return r
}
