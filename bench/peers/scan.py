def main():
    n = 200000
    parts = []
    for i in range(1, n + 1):
        parts.append("%d " % i)
    text = "".join(parts)
    sevens = words = digits = 0
    for ch in text:
        c = ord(ch)
        if c == 55:
            sevens += 1
        if c == 32:
            words += 1
        elif 48 <= c <= 57:
            digits = (digits * 10 + c - 48) % 1000003
    print("result", len(text), sevens, words, digits)
main()
