# Writes the bytes of IN as a C++ array named VAR into OUT.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "#include <cstddef>\nextern const unsigned char ${VAR}[];\nextern const std::size_t ${VAR}_size;\nconst unsigned char ${VAR}[] = {\n${bytes}0};\nconst std::size_t ${VAR}_size = ${size};\n")
