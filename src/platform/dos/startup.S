// Entry point of KEHRWERK.COM and the interrupt thunks.
//
// DOS loads a .COM at offset 100h of one segment with CS = DS = ES = SS and
// jumps to its first byte. Before any compiled code runs, the start-up checks
// the processor (a 386 for the 32-bit registers and FS/GS), the room of the
// segment and the floating-point unit, places the stack at the top of the
// segment with the upper half of ESP clear, zeroes .bss and runs the
// constructors. Compiled code is 32-bit code in a 16-bit segment: calls push
// 32-bit return addresses and arguments lie in 32-bit stack slots.

    .code16
    .section .startup, "ax"
    .globl start
start:
    cld

    // A 386 or later: an 8086 keeps flag bits 12..15 set, a 286 in real mode
    // keeps them clear. Only 16-bit instructions run before this test.
    pushf
    pop %ax
    and $0x0FFF, %ax
    push %ax
    popf
    pushf
    pop %ax
    and $0xF000, %ax
    cmp $0xF000, %ax
    je no386
    mov $0x7000, %ax
    push %ax
    popf
    pushf
    pop %ax
    test $0x7000, %ax
    jz no386

    // The whole 64 KiB segment: DOS gives a .COM the largest free block,
    // and PSP:0002 holds the segment just past it.
    mov %cs, %ax
    mov %cs:2, %bx
    sub %ax, %bx
    cmp $0x1000, %bx
    jb noRoom

    // Stack at the top of the segment, a few bytes below 64 KiB so that no
    // 32-bit stack access reaches past offset FFFFh.
    cli
    movl $stackTop, %esp
    sti

    // The FPU: FNINIT then FNSTSW clears the preset word only when one is
    // there. Then double precision with every exception masked, so that
    // double arithmetic rounds as it does on other machines.
    movw $0x5A5A, fpuWord
    fninit
    fnstsw fpuWord
    cmpw $0, fpuWord
    jne noFpu
    fldcw fpuControl

    // .bss is not part of the file.
    xor %eax, %eax
    mov $__bss_start, %di
    mov $__bss_end, %cx
    sub %di, %cx
    rep stosb

    // Constructors of global objects, in link order.
    movl $__init_array_start, %esi
1:
    cmpl $__init_array_end, %esi
    jae 2f
    pushl %esi
    calll *(%esi)
    popl %esi
    addl $4, %esi
    jmp 1b
2:
    calll dosMain
    movb $0x4C, %ah
    int $0x21

no386:
    mov $no386Text, %dx
    jmp fail
noRoom:
    mov $noRoomText, %dx
    jmp fail
noFpu:
    mov $noFpuText, %dx
fail:
    mov $0x09, %ah
    int $0x21
    mov $0x4C01, %ax
    int $0x21

fpuWord:
    .word 0
fpuControl:
    .word 0x027F
no386Text:
    .ascii "Kehrwerk: braucht einen 386 oder neueren Prozessor.\r\n$"
noRoomText:
    .ascii "Kehrwerk: nicht genug Arbeitsspeicher (64 KB fuer das Programm).\r\n$"
noFpuText:
    .ascii "Kehrwerk: braucht einen mathematischen Koprozessor (FPU).\r\n$"

// void biosInterruptNN(const BiosRegisters* in, BiosRegisters* out)
//
// Loads every register of `in` (the arithmetic flags too; interrupt and
// direction flags stay as they are), raises the interrupt and stores every
// register and the flags into `out`. All 32-bit registers, DS and ES are
// restored for the caller, whatever the interrupt changes.
// Record offsets: ax 0, bx 2, cx 4, dx 6, bp 8, si 10, di 12, flags 14,
// ds 16, es 18.
    .set arithmeticFlags, 0x08D5

    .macro interruptThunk name, number
    .section .text.\name, "ax"
    .globl \name
\name:
    pushal
    pushw %ds
    pushw %es
    // in at 4 + 32 + 4 bytes above ESP, out 4 bytes further.
    movl 40(%esp), %esi
    pushf
    popw %ax
    andw $~arithmeticFlags, %ax
    movw 14(%esi), %bx
    andw $arithmeticFlags, %bx
    orw %bx, %ax
    pushw %ax
    movw 18(%esi), %es
    movw 0(%esi), %ax
    movw 2(%esi), %bx
    movw 4(%esi), %cx
    movw 6(%esi), %dx
    movw 8(%esi), %bp
    movw 12(%esi), %di
    pushw 16(%esi)
    movw 10(%esi), %si
    popw %ds
    popf
    int $\number
    pushf
    pushw %ds
    pushw %si
    movw %ss, %si
    movw %si, %ds
    movl 50(%esp), %esi
    movw %ax, 0(%esi)
    movw %bx, 2(%esi)
    movw %cx, 4(%esi)
    movw %dx, 6(%esi)
    movw %bp, 8(%esi)
    movw %di, 12(%esi)
    movw %es, 18(%esi)
    popw 10(%esi)
    popw 16(%esi)
    popw 14(%esi)
    popw %es
    popw %ds
    popal
    cld
    retl
    .endm

    interruptThunk biosInterrupt10, 0x10
    interruptThunk biosInterrupt13, 0x13
    interruptThunk biosInterrupt16, 0x16
    interruptThunk dosInterrupt21, 0x21

// The critical-error handler for the run: DOS calls it instead of asking
// "Abort, Retry, Fail"; AL = 3 fails the DOS call, which then returns with
// carry set and the extended error at hand.
    .section .text.failCriticalError, "ax"
    .globl failCriticalError
failCriticalError:
    movb $3, %al
    iret

// The Ctrl+C handler for the run: returning with IRET lets the program go on.
    .section .text.ignoreBreak, "ax"
    .globl ignoreBreak
ignoreBreak:
    iret

    .section .note.GNU-stack, "", @progbits
