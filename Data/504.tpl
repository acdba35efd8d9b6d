<!DOCTYPE html>
<html lang="pl">
<head>
<meta charset="utf-8">
<title>504 - Przekroczony czas odpowiedzi</title>
<style>
body { font-family: sans-serif; margin: 3em auto; max-width: 40em; color: #222; }
h1 { font-size: 1.6em; border-bottom: 1px solid #ccc; padding-bottom: .3em; }
address { margin-top: 2em; font-size: .9em; color: #666; border-top: 1px solid #ccc; padding-top: .5em; }
</style>
</head>
<body>
<h1>504 - Przekroczony czas odpowiedzi</h1>
<p>Program, który miał odpowiedzieć na żądanie, nie zdążył w wyznaczonym czasie.</p>
<p>Żądanie: <code>{REQUEST}</code><br>
Przyczyna: {REASON}</p>
<p>Jeśli uważasz, że to błąd serwera, napisz do administratora: <a href="mailto:{ADMIN_MAIL}">{ADMIN_MAIL}</a>.</p>
<address>{SERVER_SOFTWARE} na serwerze {SERVER_NAME} ({SERVER_ADDRESS}), adres {SERVER_IP}, port {SERVER_PORT}</address>
</body>
</html>
