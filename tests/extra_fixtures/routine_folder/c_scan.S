// A routine file in GNU assembler.
