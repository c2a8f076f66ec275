# Puts the guide's HTML body, made from docs/steering.md, into its page.
# Markdown gives every code block a scroll bar of its own when it is wider
# than the page; such a block must take the focus, or it cannot be scrolled
# from the keyboard. A table column without a heading still needs a name for
# those who hear the table read.
file(READ "${BODY}" body)
file(READ "${TEMPLATE}" page)
string(REPLACE "<pre>" "<pre tabindex=\"0\">" body "${body}")
string(REPLACE "<th></th>" "<th><span class=\"unseen\">what happens</span></th>" body "${body}")
string(REPLACE "<!-- the guide -->" "${body}" page "${page}")
file(WRITE "${OUT}" "${page}")
