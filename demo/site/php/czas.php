<!DOCTYPE html>
<html lang="pl">
<head>
<meta charset="utf-8">
<title>Ostrel - strona PHP</title>
</head>
<body>
<h1>Strona PHP</h1>
<p>Tę stronę utworzył przed chwilą interpreter PHP <?php echo htmlspecialchars(PHP_VERSION); ?>.</p>
<p>Czas serwera: <?php echo date('Y-m-d H:i:s'); ?></p>
<p>Twój adres: <?php echo htmlspecialchars($_SERVER['REMOTE_ADDR'] ?? ''); ?></p>
<p><a href="../">Powrót</a></p>
</body>
</html>
