# The GIF writer as an ES module: the package's script as it stands, with an
# export of the one function the page uses.
file(READ ${IN} source)
file(WRITE ${OUT}.new "${source}\nexport { GifWriter };\n")
file(RENAME ${OUT}.new ${OUT})
