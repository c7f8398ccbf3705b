def main():
    parts = []
    for i in range(1, 200001):
        parts.append("item_%d" % i)
    print("result", len(parts), parts[-1])
main()
