; Java-style properties files. Later patterns win over earlier ones on a node.

(comment) @comment
(key) @property
(value) @string
(value (escape) @string.escape)
((index) @number (#match? @number "^[0-9]+$"))
(property ["=" ":"] @operator)
["${" "}"] @punctuation.special
(substitution ":" @punctuation.special)
["[" "]"] @punctuation.bracket
["." "\\"] @punctuation.delimiter

; A substitution with a secret part names a function; one in capitals a constant.
(substitution (key) @function "::" @punctuation.special (secret) @embedded)
((substitution (key) @constant) (#match? @constant "^[A-Z0-9_]+$"))
