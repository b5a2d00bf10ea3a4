// EATMEM.COM N: stays resident with N KB of conventional memory (decimal,
// from the command line), so that the program started next finds less.
    .code16
    .globl start
start:
    mov $0x81, %si
    xor %bx, %bx
1:
    lodsb
    cmp $' ', %al
    je 1b
    sub $'0', %al
    jb 2f
    cmp $9, %al
    ja 2f
    cbw
    imul $10, %bx
    add %ax, %bx
    jmp 1b
2:
    // KB to paragraphs, and int 21h AH=31h keeps that much.
    mov $6, %cl
    shl %cl, %bx
    mov %bx, %dx
    mov $0x3100, %ax
    int $0x21

    .section .note.GNU-stack, "", @progbits
