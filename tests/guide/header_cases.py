def check_cases(path, engine, failures):
    raise NotImplementedError
