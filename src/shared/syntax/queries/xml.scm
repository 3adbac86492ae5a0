; XML with its document type declarations. Later patterns win over earlier ones on a node.

(Comment) @comment
(CharData) @markup
(ERROR) @error

; Declaration and processing instructions
"xml" @keyword
["version" "encoding" "standalone"] @property
(EncName) @string.special
(VersionNum) @number
["yes" "no"] @boolean
(PI) @embedded
(PI (PITarget) @keyword)
(XmlModelPI "xml-model" @keyword)
(StyleSheetPI "xml-stylesheet" @keyword)
(PseudoAtt (Name) @property)
(PseudoAtt (PseudoAttValue) @string)

; Document type
(doctypedecl "DOCTYPE" @keyword)
(doctypedecl (Name) @type)
["PUBLIC" "SYSTEM"] @keyword
(PubidLiteral) @string.special
(SystemLiteral (URI) @markup.link)
(elementdecl "ELEMENT" @keyword (Name) @tag)
(contentspec (_ (Name) @property))
"#PCDATA" @type.builtin
["EMPTY" "ANY"] @string.special.symbol
["*" "?" "+"] @operator
(GEDecl "ENTITY" @keyword (Name) @constant)
(GEDecl (EntityValue) @string)
(PEDecl "ENTITY" @keyword "%" @operator (Name) @constant)
(PEDecl (EntityValue) @string)
(NDataDecl "NDATA" @keyword (Name) @label)
(NotationDecl "NOTATION" @keyword (Name) @constant)
(NotationDecl (ExternalID (SystemLiteral (URI) @string.special)))
(AttlistDecl "ATTLIST" @keyword (Name) @tag)
(AttDef (Name) @property)
(AttDef (Enumeration (Nmtoken) @string))
(DefaultDecl (AttValue) @string)
[(StringType) (TokenizedType)] @type.builtin
(NotationType "NOTATION" @type.builtin)
["#REQUIRED" "#IMPLIED" "#FIXED"] @attribute

; References
[(EntityRef) (CharRef) (PEReference)] @constant
((EntityRef) @constant.builtin
  (#any-of? @constant.builtin "&amp;" "&lt;" "&gt;" "&quot;" "&apos;"))

; Elements
(STag (Name) @tag)
(ETag (Name) @tag)
(EmptyElemTag (Name) @tag)
(Attribute (Name) @property)
(Attribute (AttValue) @string)

; Delimiters
["<?" "?>" "<!" "]]>" "<" ">" "</" "/>" "\"" "'"] @punctuation.delimiter
["(" ")" "[" "]"] @punctuation.bracket
["," "|" "="] @operator
(CDSect (CDStart) @markup.heading (CData) @markup.raw "]]>" @markup.heading)
