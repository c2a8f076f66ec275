# Puts the guide's HTML body, made from docs/steering.md, into its page.
file(READ "${BODY}" body)
file(READ "${TEMPLATE}" page)
string(REPLACE "<!-- the guide -->" "${body}" page "${page}")
file(WRITE "${OUT}" "${page}")
